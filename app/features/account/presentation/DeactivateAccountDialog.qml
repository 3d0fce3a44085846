import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The deactivation of the member account: the warning, that class data on this computer stays, and the
// password to confirm (no field validation). Finishes with the password as typed when the red
// "Deactivate account" is pressed (Enter in the field does the same), with false when cancelled; the
// field is emptied as the dialog finishes and when it goes.
ColumnLayout {
    id: view

    property var arguments: ({})

    signal finished(var value)

    function confirm() {
        const password = passwordField.text
        passwordField.clear()
        view.finished(password)
    }

    function cancel() {
        passwordField.clear()
        view.finished(false)
    }

    Component.onCompleted: Qt.callLater(() => passwordField.takeFocus())
    onActiveFocusChanged: {
        if (view.activeFocus)
            passwordField.takeFocus()
    }

    spacing: 16
    implicitWidth: 420
    width: 420

    Label {
        Layout.fillWidth: true
        text: L10n.t.deactivateTitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.titleLarge
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
    }
    Label {
        Layout.fillWidth: true
        text: L10n.t.deactivateWarning + "\n" + L10n.t.deactivateLocalNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyLarge
        lineHeight: 1.2
        color: AppTheme.textBody
    }
    PasswordField {
        id: passwordField
        Layout.fillWidth: true
        fieldName: "deactivatePassword"
        label: L10n.t.enterPasswordToConfirm
        onAccepted: view.confirm()
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "deactivateCancel"
            flat: true
            // Labels read as written (Material would print them in capitals).
            font.capitalization: Font.MixedCase
            text: L10n.t.cancel
            Accessible.name: L10n.t.cancel
            onClicked: view.cancel()
        }
        FilledButton {
            objectName: "deactivateConfirm"
            text: L10n.t.deactivateAccount
            fillColor: AppTheme.error
            onClicked: view.confirm()
        }
    }
}
