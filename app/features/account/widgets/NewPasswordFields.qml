import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The new password and its confirmation, with the rule under them. Enter in the first field moves to the
// second; Enter in the second emits `accepted`.
ColumnLayout {
    id: fields

    property string label: L10n.t.password
    property alias password: first.text
    property alias confirmation: second.text
    property string passwordError
    property string confirmError

    signal passwordEdited(string text)
    signal confirmationEdited(string text)
    signal accepted()

    function takeFocus() { first.takeFocus() }

    spacing: 12

    PasswordField {
        id: first
        Layout.fillWidth: true
        label: fields.label
        errorText: fields.passwordError
        onTextEdited: fields.passwordEdited(first.text)
        onAccepted: second.takeFocus()
    }

    PasswordField {
        id: second
        Layout.fillWidth: true
        label: L10n.t.confirmPassword
        fieldName: "confirmPasswordField"
        toggleName: "confirmPasswordToggle"
        errorText: fields.confirmError
        onTextEdited: fields.confirmationEdited(second.text)
        onAccepted: fields.accepted()
    }

    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        text: L10n.t.passwordRule
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.labelMedium
        color: AppTheme.textSecondary
    }
}
