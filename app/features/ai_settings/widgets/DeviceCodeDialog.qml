import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The device-code dialog of the ChatGPT sign-in: the code to enter in the browser (large, bold,
// selectable), the address of the verification page under it, "Copy code" (the dialog stays open) and
// Cancel. It cannot be dismissed from outside; it closes by Cancel, or by itself once the settings
// screen stops polling (signed in, timed out, failed or the screen closed).
ColumnLayout {
    id: view

    // {userCode, verificationUrl}
    property var arguments: ({})
    signal finished(var value)

    // Finishes once, however many ways the end arrives.
    property bool done: false
    function finish() {
        if (view.done)
            return
        view.done = true
        view.finished(undefined)
    }

    DeviceCodeDialogViewModel {
        id: viewModel
        onPollingChanged: {
            if (!viewModel.polling)
                view.finish()
        }
    }

    Component.onCompleted: {
        // The loop may have ended while the dialog was being made.
        if (!viewModel.polling)
            Qt.callLater(view.finish)
    }
    // Escape cancels, as the cancel button does.
    Keys.onEscapePressed: view.finish()
    onActiveFocusChanged: {
        if (view.activeFocus)
            copyButton.forceActiveFocus()
    }

    spacing: 12
    implicitWidth: 420
    width: 420

    Label {
        Layout.fillWidth: true
        text: L10n.t.deviceCodeLogin
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.titleLarge
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
    }
    Label {
        Layout.fillWidth: true
        text: L10n.t.enterCodeInBrowser
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyMedium
        color: AppTheme.onSurface
    }
    TextEdit {
        objectName: "deviceCodeText"
        Layout.fillWidth: true
        Layout.topMargin: 4
        text: view.arguments.userCode || ""
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        horizontalAlignment: TextEdit.AlignHCenter
        font.pixelSize: AppTheme.displayMedium
        font.weight: Font.Bold
        font.letterSpacing: 2
        color: AppTheme.onSurface
        Accessible.name: text
    }
    Label {
        objectName: "deviceCodeUrl"
        Layout.fillWidth: true
        text: view.arguments.verificationUrl || ""
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: AppTheme.labelMedium
        color: AppTheme.textSecondary
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "deviceCodeCancel"
            flat: true
            // Labels read as written (Material would print them in capitals).
            font.capitalization: Font.MixedCase
            text: L10n.t.cancel
            Accessible.name: L10n.t.cancel
            onClicked: view.finish()
        }
        FilledButton {
            id: copyButton
            objectName: "deviceCodeCopy"
            text: L10n.t.copyCode
            iconName: "content_copy"
            onClicked: viewModel.copyCode(view.arguments.userCode || "")
        }
    }
}
