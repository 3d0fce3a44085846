import QtQuick
import QtQuick.Controls
import Tallowin

// A password field of the account forms: a lock icon, the text hidden until the eye button shows it
// (the button's tooltip says what it will do), no suggestions, and the input method told the text is
// sensitive. The text is emptied when the field goes away.
AccountTextField {
    id: field

    property bool obscured: true
    property string toggleName: "passwordToggle"

    label: L10n.t.password
    iconName: "lock"
    fieldName: "passwordField"
    echoMode: field.obscured ? TextInput.Password : TextInput.Normal
    inputHints: field.hintSensitiveData | field.hintNoPredictiveText | field.hintNoAutoUppercase

    trailing: ToolButton {
        objectName: field.toggleName
        implicitWidth: 40
        implicitHeight: 40
        activeFocusOnTab: false
        Accessible.name: field.obscured ? L10n.t.showPassword : L10n.t.hidePassword
        HoverTip { text: field.obscured ? L10n.t.showPassword : L10n.t.hidePassword }
        contentItem: AppIcon {
            name: field.obscured ? "visibility_off" : "visibility"
            size: 20
            color: AppTheme.textSecondary
        }
        onClicked: field.obscured = !field.obscured
    }

    Component.onDestruction: field.clear()
}
