import QtQuick
import Tallowin

// The six-digit code: large, bold, centred and spaced. It shows `code` (the form's digits) and reports
// every edit with `edited(text)`; the form keeps the digits (at most six) and the field then shows what
// it kept, so letters, spaces and a seventh digit vanish as they are typed or pasted.
AccountTextField {
    id: field

    property string code

    signal edited(string text)

    label: L10n.t.verificationCode
    hint: "______"
    fieldName: "codeField"
    inputHints: field.hintDigitsOnly | field.hintNoPredictiveText
    horizontalAlignment: TextInput.AlignHCenter
    font.pixelSize: AppTheme.headlineLarge
    font.weight: Font.Bold
    font.letterSpacing: 8

    onCodeChanged: if (field.text !== field.code) field.text = field.code
    onTextEdited: {
        field.edited(field.text)
        if (field.text !== field.code)
            field.text = field.code
    }
    Component.onCompleted: field.text = field.code
}
