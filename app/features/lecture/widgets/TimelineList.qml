pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The scrolling body of a lecture's page: the summary card's row first when the lecture has a summary,
// then one card per transcript segment in time order. Without segments it shows why there is no
// transcript and, when `canTranscribe`, a button that starts the cloud transcription (a ring and
// "Transcribing…", disabled, while one runs anywhere in the application). The owner runs the actions.
Item {
    id: timeline

    // The timeline's rows: an AsyncListModel with the roles of lecture_timeline::roles().
    property var rows: null
    property bool imported: false
    property bool canTranscribe: false
    property bool cloudBusy: false
    // The summary card's state, shown in the summary row.
    property SummaryCardController summaryController: null

    readonly property bool empty: !timeline.rows || timeline.rows.count === 0

    signal seekRequested(double ms)
    signal playRequested(double startMs, double endMs)
    signal editRequested(var segmentId)
    signal correctRequested(var segmentId)
    signal deleteRequested(var segmentId)
    signal transcribeRequested()
    signal deleteSummaryRequested()
    signal addExamPointRequested()

    // Made only for a loaded timeline without rows (not while the rows load).
    Repeater {
        model: timeline.empty && !(timeline.rows && timeline.rows.loading) ? 1 : 0
        Column {
            objectName: "timelineEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 16

            Label {
                objectName: "timelineEmptyText"
                width: parent.width
                text: timeline.imported ? L10n.t.importedNoTranscript : L10n.t.lectureNoTranscript
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.bodyLarge
                color: AppTheme.textSecondary
            }
            FilledButton {
                objectName: "transcribeNowButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
                visible: timeline.canTranscribe
                enabled: !timeline.cloudBusy
                busy: timeline.cloudBusy
                iconName: "cloud_upload"
                text: timeline.cloudBusy ? L10n.t.transcribing : L10n.t.aiSttButton
                onClicked: timeline.transcribeRequested()
            }
        }
    }

    ListView {
        id: list
        objectName: "timelineList"
        anchors.fill: parent
        visible: !timeline.empty
        model: timeline.rows
        clip: true
        spacing: 8
        leftMargin: 16
        rightMargin: 16
        topMargin: 8
        bottomMargin: 16
        boundsBehavior: Flickable.StopAtBounds
        // Cards scrolled out are kept and given to the rows scrolled in, so that a scroll seldom waits
        // for a card to be made.
        reuseItems: true
        // The list shows no highlight, but ListView gives its current row (the first) an empty one and
        // animates it to the row's size at 400 px a second: to a summary card tens of thousands of pixels
        // high that took minutes, each step a frame of the whole page.
        highlightFollowsCurrentItem: false
        ScrollBar.vertical: ScrollBar {}

        delegate: Column {
            id: row

            required property string kind
            required property var segmentId
            required property string speakerName
            required property string speakerKey
            required property color speakerColor
            required property color speakerSoft
            required property string timestamp
            required property double startMs
            required property double playEndMs
            required property string text
            required property bool bookmarked
            required property bool isCorrecting

            readonly property bool isSummary: row.kind === "summary"

            width: list.width - list.leftMargin - list.rightMargin

            // The summary card heads the transcript when the lecture has a summary.
            Repeater {
                model: row.isSummary && timeline.summaryController ? 1 : 0
                SummaryCard {
                    width: row.width
                    controller: timeline.summaryController
                    onDeleteRequested: timeline.deleteSummaryRequested()
                    onAddExamPointRequested: timeline.addExamPointRequested()
                }
            }
            SegmentCard {
                id: card
                width: parent.width
                visible: !row.isSummary
                segmentId: row.segmentId
                speakerName: row.speakerName
                speakerKey: row.speakerKey
                speakerColor: row.speakerColor
                speakerSoft: row.speakerSoft
                timestamp: row.timestamp
                text: row.text
                bookmarked: row.bookmarked
                correcting: row.isCorrecting
                onSeekTapped: timeline.seekRequested(row.startMs)
                onPlayTapped: timeline.playRequested(row.startMs, row.playEndMs)
                onEditTapped: timeline.editRequested(row.segmentId)
                onCorrectTapped: timeline.correctRequested(row.segmentId)
                onDeleteTapped: timeline.deleteRequested(row.segmentId)
            }
        }
    }
}
