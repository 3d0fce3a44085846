import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The address dialog of the self-hosted Whisper server: the address field (focused, prefilled with the
// shown address, the default as hint), a note on the endpoint, the connection test of the typed address
// with its message (green on success, red otherwise), and "取消" (no answer), "還原預設" (the default
// address) and "儲存" (the field's text without surrounding blanks). Enter in the field saves.
ColumnLayout {
    id: view

    // {address, defaultAddress}
    property var arguments: ({})

    signal finished(var value)

    function save() {
        view.finished(addressField.text.trim())
    }

    WhisperServerDialogViewModel { id: viewModel }

    // The dialog is created before it opens; the field takes the focus once it is shown.
    Component.onCompleted: Qt.callLater(() => addressField.forceActiveFocus())
    onActiveFocusChanged: {
        if (view.activeFocus)
            addressField.forceActiveFocus()
    }

    spacing: 12
    implicitWidth: 440
    width: 440

    Label {
        Layout.fillWidth: true
        text: "Whisper 伺服器"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.titleLarge
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
    }

    TextField {
        id: addressField
        objectName: "whisperUrlField"
        Layout.fillWidth: true
        text: view.arguments.address || ""
        placeholderText: view.arguments.defaultAddress || ""
        Accessible.name: "Whisper 伺服器"
        onAccepted: view.save()
    }

    Label {
        Layout.fillWidth: true
        text: "POST /inference（whisper.cpp 伺服器）。可填區域網路位址，例如 http://192.168.1.20:8080"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.labelMedium
        color: AppTheme.textSecondary
    }

    Label {
        objectName: "whisperProbeMessage"
        Layout.fillWidth: true
        visible: !viewModel.probing && viewModel.message.length > 0
        text: viewModel.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.bodySmall
        color: viewModel.succeeded ? AppTheme.success : AppTheme.destructive
    }

    OutlinedButton {
        objectName: "whisperProbe"
        enabled: !viewModel.probing
        busy: viewModel.probing
        iconName: "network_check"
        text: viewModel.probing ? "測試中…" : "測試 Large-v3 連線"
        // The keyboard goes back to the address field, so Enter saves after a test: left on the button,
        // the focus would drop out of the dialog as the button is disabled while it tests.
        onClicked: {
            viewModel.probe(addressField.text)
            addressField.forceActiveFocus()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "whisperCancel"
            flat: true
            // Labels read as written (Material would print them in capitals).
            font.capitalization: Font.MixedCase
            text: "取消"
            Accessible.name: text
            onClicked: view.finished(undefined)
        }
        Button {
            objectName: "whisperRestoreDefault"
            flat: true
            font.capitalization: Font.MixedCase
            text: "還原預設"
            Accessible.name: text
            onClicked: view.finished(view.arguments.defaultAddress || "")
        }
        FilledButton {
            objectName: "whisperSave"
            text: "儲存"
            onClicked: view.save()
        }
    }
}
