import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// One transcript segment on the lecture's timeline: a header with the speaker's badge and name, the
// start time as a chip that seeks the player there and, for a segment holding a bookmark, an orange
// bookmark mark; then the text and the edit, AI-correction and delete actions (disabled, with a ring in
// place of the correction icon, while the segment's correction runs). A double click on the header or
// the text plays the segment alone.
Item {
    id: card

    property var segmentId
    property string speakerName
    property string speakerKey
    property color speakerColor: AppTheme.textHint
    property color speakerSoft: AppTheme.surfaceMuted
    property string timestamp
    property string text
    property bool bookmarked: false
    property bool correcting: false

    signal seekTapped()
    signal playTapped()
    signal editTapped()
    signal correctTapped()
    signal deleteTapped()

    objectName: "segmentCard_" + card.segmentId
    implicitHeight: column.implicitHeight + 32

    MirelCard {
        anchors.fill: parent
    }

    // Under the header and the text, so that the time chip above it keeps its own clicks.
    MouseArea {
        objectName: "segmentPlayArea_" + card.segmentId
        x: column.x
        y: column.y
        width: column.width
        height: actions.y
        onDoubleClicked: card.playTapped()
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            SpeakerAvatar {
                radius: 12
                speakerKey: card.speakerKey
                speakerColor: card.speakerColor
                softColor: card.speakerSoft
            }
            Label {
                objectName: "segmentSpeaker_" + card.segmentId
                Layout.fillWidth: true
                text: card.speakerName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: AppTheme.bodySmall
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
            }
            AbstractButton {
                id: timeChip
                objectName: "segmentTime_" + card.segmentId
                implicitHeight: 28
                leftPadding: 8
                rightPadding: 8
                activeFocusOnTab: true
                hoverEnabled: true
                Accessible.name: card.timestamp
                Keys.onReturnPressed: card.seekTapped()
                Keys.onEnterPressed: card.seekTapped()
                onClicked: card.seekTapped()
                background: Rectangle {
                    radius: 14
                    color: timeChip.hovered || timeChip.down ? AppTheme.outlineVariant : AppTheme.surfacePressed
                    border.width: timeChip.visualFocus ? 2 : 0
                    border.color: AppTheme.onSurface
                }
                contentItem: Row {
                    spacing: 4
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "play_arrow"
                        size: 16
                        color: AppTheme.textSubdued
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.timestamp
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.labelMedium
                        color: AppTheme.textSubdued
                    }
                }
            }
            AppIcon {
                objectName: "segmentBookmark_" + card.segmentId
                visible: card.bookmarked
                name: "bookmark"
                size: 18
                color: AppTheme.warning
            }
        }

        Label {
            objectName: "segmentText_" + card.segmentId
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: card.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyLarge
            lineHeight: 1.5
            color: AppTheme.onSurface
        }

        SegmentTextActions {
            id: actions
            Layout.topMargin: 6
            segmentId: card.segmentId
            enabled: !card.correcting
            busy: card.correcting
            onEditTapped: card.editTapped()
            onCorrectTapped: card.correctTapped()
            onDeleteTapped: card.deleteTapped()
        }
    }
}
