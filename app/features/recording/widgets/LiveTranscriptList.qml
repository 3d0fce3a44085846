pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The growing transcript of a recording: one card per segment of `feed` (speaker badge, name, a blue dot
// for the draft, start time, the text, italic while a draft, and for a stored final segment its edit,
// correct and delete actions). Whenever the feed asks for it, the list waits for the next frame and then
// glides to its end in 200 ms. The actions report the segment's stored id; the owner runs them.
ListView {
    id: list
    objectName: "liveTranscriptList"

    property LiveTranscriptFeed feed: null
    property LiveTranscriptFeed connectedFeed: null
    readonly property bool scrollPending: nextFrame.pending
    // The glide to the end: `scrollProgress` runs linearly from 0 to 1, contentY follows it eased out.
    property real scrollFrom: 0
    property real scrollProgress: 1

    signal editRequested(var segmentId)
    signal correctRequested(var segmentId)
    signal deleteRequested(var segmentId)

    function scrollToEnd() {
        // The changed row may lie outside the view: the request also asks for the frame.
        nextFrame.request()
    }

    NextFrame {
        id: nextFrame
        window: list.Window.window
        onFrame: list.afterFrame()
    }

    // The content's end as laid out now. The list estimates the height of rows it has not made yet, so
    // the end moves while the glide makes the rows it passes.
    function contentEnd() {
        return Math.max(list.originY - list.topMargin,
                        list.originY + list.contentHeight + list.bottomMargin - list.height)
    }

    function afterFrame() {
        if (!list.visible || list.height <= 0)
            return
        scrollAnimation.stop()
        list.scrollFrom = list.contentY
        scrollAnimation.start()
    }

    function follow() {
        if (list.connectedFeed)
            list.connectedFeed.scrollToEndRequested.disconnect(list.scrollToEnd)
        list.connectedFeed = list.feed
        if (list.connectedFeed)
            list.connectedFeed.scrollToEndRequested.connect(list.scrollToEnd)
    }

    onFeedChanged: list.follow()
    Component.onCompleted: list.follow()
    Component.onDestruction: {
        if (list.connectedFeed)
            list.connectedFeed.scrollToEndRequested.disconnect(list.scrollToEnd)
    }

    model: list.feed ? list.feed.rows : null
    clip: true
    spacing: 8
    leftMargin: 16
    rightMargin: 16
    topMargin: 8
    bottomMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    // Only the animation moves scrollProgress.
    // The glide aims at the end as it is at each step, and lands on the exact end: the rows made on the
    // way may have changed the estimate.
    onScrollProgressChanged: {
        const eased = 1 - Math.pow(1 - list.scrollProgress, 3)
        list.contentY = list.scrollFrom + (list.contentEnd() - list.scrollFrom) * eased
    }

    NumberAnimation {
        id: scrollAnimation
        target: list
        property: "scrollProgress"
        from: 0
        to: 1
        duration: 200
        onFinished: {
            // The last rows made and measured, then the end with the bottom margin.
            list.positionViewAtEnd()
            list.contentY = list.contentEnd()
        }
    }

    delegate: MirelCard {
        id: card

        required property int position
        required property var segmentId
        required property bool hasActions
        required property string speakerName
        required property string speakerKey
        required property color speakerColor
        required property color speakerSoft
        required property string timestamp
        required property string text
        required property bool isDraft
        required property bool isCorrecting

        objectName: card.segmentId !== null && card.segmentId !== undefined ? "segment_" + card.segmentId
                                                                            : "segmentUnsaved_" + card.position
        width: list.width - list.leftMargin - list.rightMargin

        contentItem: ColumnLayout {
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                SpeakerAvatar {
                    radius: 14
                    speakerKey: card.speakerKey
                    speakerColor: card.speakerColor
                    softColor: card.speakerSoft
                }
                Label {
                    objectName: "segmentSpeaker"
                    // Its own width while there is room (a little more: the measured width can fall short
                    // of the drawn one in fallback fonts, which would elide a name that fits); elided
                    // only when the row is too narrow.
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth) + 4
                    text: card.speakerName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.bodySmall
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                }
                Rectangle {
                    objectName: "segmentDraftDot"
                    visible: card.isDraft
                    implicitWidth: 6
                    implicitHeight: 6
                    radius: 3
                    color: AppTheme.liveAccent
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "segmentTime"
                    text: card.timestamp
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.labelMedium
                    color: AppTheme.textTertiary
                }
            }

            Label {
                objectName: "segmentText"
                Layout.fillWidth: true
                Layout.topMargin: 10
                text: L10n.displayText(card.text)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodyLarge
                font.italic: card.isDraft
                lineHeight: 1.5
                color: card.isDraft ? AppTheme.textSubdued : AppTheme.onSurface
            }

            SegmentTextActions {
                visible: card.hasActions
                Layout.topMargin: 6
                segmentId: card.segmentId
                enabled: !card.isCorrecting
                busy: card.isCorrecting
                onEditTapped: list.editRequested(card.segmentId)
                onCorrectTapped: list.correctRequested(card.segmentId)
                onDeleteTapped: list.deleteRequested(card.segmentId)
            }
        }
    }
}
