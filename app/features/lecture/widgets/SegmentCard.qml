import QtQuick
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

    CardSurface {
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

    // Plain items: a screen of the timeline shows several cards at once, on the page's first frame too.
    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32

        Item {
            id: header
            width: parent.width
            height: Math.max(avatar.height, Math.ceil(speaker.implicitHeight), timeChip.height)

            SpeakerAvatar {
                id: avatar
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                radius: 12
                speakerKey: card.speakerKey
                speakerColor: card.speakerColor
                softColor: card.speakerSoft
            }
            Text {
                id: speaker
                objectName: "segmentSpeaker_" + card.segmentId
                anchors.left: avatar.right
                anchors.leftMargin: 8
                anchors.right: timeChip.left
                anchors.rightMargin: 8
                // Whole pixels, as a row layout places its items, so that the text stays sharp.
                y: Math.round((header.height - speaker.height) / 2)
                height: Math.ceil(speaker.implicitHeight)
                text: card.speakerName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: AppTheme.bodySmall
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
            }
            // The start time: Tab reaches it, a tap (or Enter, Return or Space on release) seeks the player
            // there.
            Rectangle {
                id: timeChip
                objectName: "segmentTime_" + card.segmentId
                readonly property bool visualFocus: timeChip.KeyboardFocus.visual
                anchors.right: bookmark.visible ? bookmark.left : parent.right
                anchors.rightMargin: bookmark.visible ? 8 : 0
                anchors.verticalCenter: parent.verticalCenter
                width: Math.ceil(timeRow.implicitWidth) + 16
                height: 28
                radius: 14
                color: chipHover.hovered || chipTap.pressed || timeChip.ButtonKeys.down ? AppTheme.outlineVariant
                                                                                       : AppTheme.surfacePressed
                border.width: timeChip.visualFocus ? 2 : 0
                border.color: AppTheme.onSurface
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: card.timestamp
                Accessible.focusable: true
                Accessible.onPressAction: card.seekTapped()
                ButtonKeys.onClicked: card.seekTapped()

                HoverHandler {
                    id: chipHover
                }
                TapHandler {
                    id: chipTap
                    // A button's policy: the press is the chip's alone (the card's double click beneath
                    // does not see it).
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onPressedChanged: if (chipTap.pressed) timeChip.KeyboardFocus.takeFromPointer()
                    onTapped: card.seekTapped()
                }
                Row {
                    id: timeRow
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "play_arrow"
                        size: 16
                        color: AppTheme.textSubdued
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.timestamp
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.labelMedium
                        color: AppTheme.textSubdued
                    }
                }
            }
            AppIcon {
                id: bookmark
                objectName: "segmentBookmark_" + card.segmentId
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: card.bookmarked
                name: "bookmark"
                size: 18
                color: AppTheme.warning
            }
        }

        Item {
            width: parent.width
            height: 10
        }
        Text {
            objectName: "segmentText_" + card.segmentId
            width: parent.width
            height: Math.ceil(implicitHeight)
            text: L10n.displayText(card.text)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyLarge
            lineHeight: 1.5
            color: AppTheme.onSurface
        }

        Item {
            width: parent.width
            height: 6
        }
        SegmentTextActions {
            id: actions
            // At the leading edge: on the right in a right-to-left layout.
            anchors.left: parent.left
            segmentId: card.segmentId
            enabled: !card.correcting
            busy: card.correcting
            onEditTapped: card.editTapped()
            onCorrectTapped: card.correctTapped()
            onDeleteTapped: card.deleteTapped()
        }
    }
}
