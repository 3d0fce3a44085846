import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The speech-model sheet: whether the on-device model of the speech language is downloaded, its
// download with progress, and the close button. It cannot be dismissed; while a download runs the only
// way out is to cancel it first. Closing the sheet ends the view model, which cancels a download.
ColumnLayout {
    id: sheet

    // {engine: "senseVoice" | "whisperBase"}
    property var arguments: ({})
    signal finished(var value)

    spacing: 12

    SpeechModelSheetViewModel {
        id: viewModel
        engine: sheet.arguments.engine || ""
    }

    SpeechSheetHeading {
        Layout.fillWidth: true
        title: L10n.t.speechModel
    }
    ProgressBar {
        objectName: "speechModelProgress"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        // While the download waits for another one, the line below says so and no bar moves.
        visible: viewModel.downloading && !viewModel.waitingForOther
        from: 0
        to: 1
        value: viewModel.progress
    }
    Label {
        objectName: "speechModelStatus"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: text.length > 0
        text: viewModel.statusText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: AppTheme.bodyMedium
        color: AppTheme.textBody
    }
    Label {
        objectName: "speechModelLocation"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: text.length > 0
        // A folder's path, from the file system; where no copy can be kept, why (a failure's colour).
        text: viewModel.locationText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: AppTheme.bodySmall
        color: viewModel.cannotKeep ? AppTheme.error : AppTheme.textBody
    }
    Label {
        objectName: "speechModelRetry"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: text.length > 0
        text: viewModel.retryText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: AppTheme.bodySmall
        color: AppTheme.textBody
    }
    Label {
        objectName: "speechModelError"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: text.length > 0
        // The failure's text comes from the network or the file system.
        text: viewModel.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        // Room for a folder's path in the text (a failure from an address set by hand).
        maximumLineCount: 6
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: AppTheme.bodySmall
        color: AppTheme.error
    }
    // The buttons, centred; hidden ones take no room.
    Item {
        Layout.fillWidth: true
        Layout.topMargin: 4
        implicitHeight: buttons.implicitHeight
        Row {
            id: buttons
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            OutlinedButton {
                objectName: "speechModelCancel"
                // Also ends a wait for another download.
                visible: viewModel.downloading
                focus: viewModel.downloading
                text: L10n.t.cancel
                onClicked: viewModel.cancel()
            }
            FilledButton {
                objectName: "speechModelDownload"
                visible: !viewModel.downloading
                focus: !viewModel.downloading
                enabled: viewModel.canDownload
                text: viewModel.downloadLabel
                iconName: "download"
                onClicked: viewModel.download()
            }
            // The settings file a failure sends the user to, or the folder an administrator must mend:
            // its whole path, as the sheet's line shows it, on the clipboard; the line under the buttons
            // says so.
            Button {
                objectName: "speechModelCopyPath"
                visible: viewModel.copyablePath.length > 0
                flat: true
                font.capitalization: Font.MixedCase
                text: viewModel.copyPathLabel
                Accessible.name: viewModel.copyPathLabel
                onClicked: viewModel.copyShownPath()
            }
            Button {
                objectName: "speechModelClose"
                visible: !viewModel.downloading
                flat: true
                // Labels read as written (Material would print them in capitals).
                font.capitalization: Font.MixedCase
                text: viewModel.closeLabel
                Accessible.name: viewModel.closeLabel
                onClicked: sheet.finished(null)
            }
        }
    }
    // That Copy path did copy. Its room is kept while the button shows, so that nothing moves when it
    // appears.
    Label {
        objectName: "speechModelPathCopied"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: viewModel.copyablePath.length > 0
        opacity: viewModel.pathCopied ? 1 : 0
        text: L10n.t.pathCopied
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: AppTheme.bodySmall
        color: AppTheme.textBody
        Accessible.role: Accessible.StaticText
        Accessible.name: viewModel.pathCopied ? text : ""
    }
}
