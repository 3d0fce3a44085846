pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The Whisper-model sheet: Base, Small and Medium with their state; a downloaded model is activated
// (stored with the engine "whisper") and answered, another is downloaded first. A failed download shows
// its text in red and leaves the sheet open.
ColumnLayout {
    id: sheet

    // {current: "base" | "small" | "medium"}
    property var arguments: ({})
    signal finished(var value)

    spacing: 8

    WhisperModelSheetViewModel {
        id: viewModel
        current: sheet.arguments.current || "base"
        onActivated: model => sheet.finished(model)
    }

    SpeechSheetHeading {
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        title: L10n.t.whisperModel
        hint: L10n.t.whisperModelHint
    }
    Repeater {
        model: viewModel.tiles
        delegate: LightTileRow {
            id: modelTile
            required property var modelData
            required property int index
            Layout.fillWidth: true
            objectName: "whisperTile_" + modelData.model
            focus: index === 0
            enabled: modelData.tappable
            title: modelData.title
            subtitle: modelData.subtitle
            leading: AppIcon {
                objectName: "whisperLeading"
                name: modelTile.modelData.current ? "check_circle" : "cloud_download"
                size: 24
                color: modelTile.modelData.current ? AppTheme.successBright : AppTheme.textSecondary
            }
            trailing: Item {
                implicitWidth: modelTile.modelData.trailing === "ring" ? 24 : trailingLabel.implicitWidth
                implicitHeight: 24
                BusyIndicator {
                    objectName: "whisperRing"
                    anchors.centerIn: parent
                    visible: modelTile.modelData.trailing === "ring"
                    running: visible
                    implicitWidth: 24
                    implicitHeight: 24
                    padding: 0
                }
                Label {
                    id: trailingLabel
                    objectName: "whisperTrailing"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    visible: modelTile.modelData.trailing !== "ring"
                    text: modelTile.modelData.trailingText
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.bodySmall
                    color: modelTile.modelData.trailing === "enabled" ? AppTheme.success : AppTheme.primary
                }
            }
            onTapped: viewModel.choose(modelData.model)
        }
    }
    Label {
        objectName: "whisperKeepOpen"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: viewModel.downloading
        text: L10n.t.downloadingKeepOpen
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodySmall
        color: AppTheme.textSecondary
    }
    Label {
        objectName: "whisperError"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: text.length > 0
        // The failure's text comes from the platform.
        text: viewModel.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodySmall
        color: AppTheme.error
    }
}
