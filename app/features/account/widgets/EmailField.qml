import Tallowin

// The e-mail field of the account forms: labelled "Email", a mail icon, the e-mail keyboard without
// capitals or suggestions. Enter emits `accepted` (the form decides what follows).
AccountTextField {
    id: field

    label: "Email"
    iconName: "mail"
    fieldName: "emailField"
    inputHints: field.hintEmailCharactersOnly | field.hintNoAutoUppercase | field.hintNoPredictiveText
}
