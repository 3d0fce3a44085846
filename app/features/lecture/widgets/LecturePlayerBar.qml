import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The player of one lecture: after its first frame it loads the recording's audio (or its parts) on the
// application's one player. While loading it shows a thin progress line; once loaded the label, the
// play/pause button, the position slider and "position / total"; when the audio cannot be played, a
// strip that says so. While the player waits for a sound system that does not answer (no sound goes out
// although the student pressed Play), a line says so until sound goes out: on the loaded bar in place of
// its label, on the loading bar over what lies under the bar, so that nothing under the pointer moves
// when it appears. The inputs are read once, when it loads. `controller` is the bar's state, whose
// operations the lecture screen calls (play a segment, seek, release the player).
Item {
    id: bar

    property string audioPath
    // {path, durationMs} of each audio part of a merged lecture; empty for one file.
    property var parts: []
    // A start position in milliseconds; undefined for none.
    property var seekPosition
    property bool autoPlay: false
    readonly property LecturePlayerBarController controller: playerState

    readonly property real mainHeight: playerState.failed ? unplayable.implicitHeight
                                                          : (playerState.loaded ? block.implicitHeight + 8 : loading.implicitHeight)
    implicitHeight: mainHeight
    readonly property bool waiting: playerState.soundWaiting && !playerState.failed

    LecturePlayerBarController {
        id: playerState
        audioPath: bar.audioPath
        parts: bar.parts
        seekPosition: bar.seekPosition
        autoPlay: bar.autoPlay
    }

    NextFrame {
        id: firstFrame
        window: bar.Window.window
        onFrame: playerState.shown()
    }

    Component.onCompleted: firstFrame.request()

    TranscriptOnlyBanner {
        id: unplayable
        objectName: "playerUnplayable"
        anchors.left: parent.left
        anchors.right: parent.right
        visible: playerState.failed
        message: L10n.t.audioUnplayable
    }

    ProgressBar {
        id: loading
        objectName: "playerLoading"
        anchors.left: parent.left
        anchors.right: parent.right
        visible: !playerState.loaded && !playerState.failed
        indeterminate: true
    }

    ColumnLayout {
        id: block
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: playerState.loaded && !playerState.failed
        spacing: 0

        // The label, or while the player waits the waiting line in its place: the row keeps its height.
        Item {
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: Math.max(heading.implicitHeight, waitingInPlace.implicitHeight)

            Label {
                id: heading
                anchors.left: parent.left
                anchors.right: parent.right
                visible: !bar.waiting
                text: L10n.t.originalPlayback
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: AppTheme.labelMedium
                color: AppTheme.textSecondary
            }

            Label {
                id: waitingInPlace
                objectName: "playerWaiting"
                anchors.left: parent.left
                anchors.right: parent.right
                visible: bar.waiting
                text: L10n.t.soundSystemNotAnswering
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: AppTheme.labelMedium
                color: AppTheme.textBody
                ToolTip.visible: waitingHover.hovered && truncated
                ToolTip.text: text
                HoverHandler { id: waitingHover }
            }
        }

        // Playback controls read left to right in every language, as a timeline does.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true

            ToolButton {
                objectName: "playerToggle"
                Accessible.name: L10n.t.originalPlayback
                Accessible.role: Accessible.Button
                Accessible.checkable: true
                Accessible.checked: playerState.playing
                contentItem: AppIcon {
                    name: playerState.playing ? "pause" : "play_arrow"
                    size: 28
                    color: AppTheme.primary
                }
                onClicked: playerState.toggle()
            }

            Slider {
                objectName: "playerSlider"
                Layout.fillWidth: true
                Accessible.name: L10n.t.originalPlayback
                from: 0
                to: playerState.sliderMaximum
                value: playerState.sliderValue
                onMoved: playerState.moveSlider(value)
            }

            Label {
                objectName: "playerTime"
                text: playerState.timeText
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.bodySmall
                color: AppTheme.textBody
            }
        }
    }

    // While loading, the line lies over what is under the bar (the bar's height stays the progress
    // line's), on a plate of the page's colour; it takes no clicks.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        y: bar.mainHeight
        z: 1
        height: waitingWhileLoading.implicitHeight + 8
        visible: bar.waiting && !playerState.loaded
        color: AppTheme.pageBackground

        Label {
            id: waitingWhileLoading
            objectName: "playerWaitingOver"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            y: 4
            text: L10n.t.soundSystemNotAnswering
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.bodySmall
            color: AppTheme.textBody
        }
    }
}
