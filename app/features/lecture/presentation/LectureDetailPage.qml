pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The page of one lecture: the app bar with the lecture's title and its menu, then top to bottom the
// diagram of the stored summary, the speaker-refinement banner, the player (or the banner that there is
// no audio), the two-step workflow guide and the timeline of the transcript, headed by the summary card.
RoutedPage {
    id: page
    objectName: "page_LectureDetailPage"

    // Whether the workflow guide is expanded; kept here, since the guide is made only while it is shown.
    property bool workflowExpanded: true

    LectureDetailViewModel {
        id: viewModel
        recordingId: page.routeArguments.recordingId
        autoPlay: page.routeArguments.play === true
        autoCloudTranscription: page.routeArguments.stt === true
        seekMs: page.routeArguments.seekMs
        pageItem: page
    }

    // The state of the summary card (selected section, read-aloud rate): kept while the page is shown,
    // whenever the card's row is made anew.
    SummaryCardController {
        id: summaryCard
        summary: viewModel.summary
        segments: viewModel.segments
    }
    function seekTo(ms) { viewModel.seekTo(ms) }
    function storeExamPoints(summary) { viewModel.replaceExamPoints(summary) }

    Component.onCompleted: {
        summaryCard.seekRequested.connect(page.seekTo)
        summaryCard.examPointsUpdated.connect(page.storeExamPoints)
    }
    Component.onDestruction: {
        summaryCard.seekRequested.disconnect(page.seekTo)
        summaryCard.examPointsUpdated.disconnect(page.storeExamPoints)
    }

    header: AppBar {
        title: L10n.displayText(viewModel.title)
        showBack: true
        menuEntries: viewModel.menuItems
        onBackTapped: viewModel.back()
        onMenuChosen: value => viewModel.chooseMenu(value)
    }

    LoadStateView {
        anchors.fill: parent
        loading: viewModel.loading
        error: viewModel.error

        Label {
            objectName: "lectureNotFound"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: !viewModel.found
            text: L10n.t.lectureNotFound
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.bodyLarge
            color: AppTheme.onSurface
        }

        ColumnLayout {
            objectName: "lectureBody"
            anchors.fill: parent
            visible: viewModel.found
            spacing: 0

            LectureDiagramPreview {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 4
                visible: viewModel.hasDiagram
                diagram: viewModel.diagram
            }

            TranscriptOnlyBanner {
                objectName: "refiningBanner"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: viewModel.refiningSpeakers
                message: L10n.t.refiningSpeakers
            }

            // The player once the audio is known to exist; a new bar loads again after a new check.
            Repeater {
                objectName: "playerSlot"
                model: viewModel.audioAvailable ? 1 : 0
                LecturePlayerBar {
                    id: playerBar
                    objectName: "lecturePlayer"
                    Layout.fillWidth: true
                    audioPath: viewModel.audioPath
                    parts: viewModel.playbackClips
                    seekPosition: viewModel.seekMs
                    autoPlay: viewModel.autoPlay
                    Component.onCompleted: viewModel.playerKey = playerBar.controller
                    Component.onDestruction: {
                        if (viewModel.playerKey === playerBar.controller)
                            viewModel.playerKey = null
                    }
                }
            }

            TranscriptOnlyBanner {
                objectName: "noAudioBanner"
                Layout.fillWidth: true
                visible: viewModel.audioChecked && !viewModel.audioAvailable
            }

            // Made only while it is shown (it is hidden until the audio check has ended); whether it is
            // expanded is kept by the page.
            Repeater {
                objectName: "workflowGuideSlot"
                model: viewModel.showWorkflow ? 1 : 0
                LectureWorkflowGuide {
                    id: guide
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 12
                    expanded: page.workflowExpanded
                    onExpandedChanged: page.workflowExpanded = guide.expanded
                    whisperDone: viewModel.whisperDone
                    whisperSkipped: viewModel.whisperSkipped
                    audioAvailable: viewModel.audioAvailable
                    transcriptPresent: viewModel.hasSegments
                    summaryPresent: viewModel.hasAiSummary
                    busyStep: viewModel.busyStep
                    busyLabel: viewModel.busyLabel
                    outputLanguageTag: viewModel.outputLanguageTag
                    onTranscribeRequested: viewModel.transcribe()
                    onSkipRequested: viewModel.skipCloudTranscription()
                    onGenerateRequested: viewModel.generate()
                    onAddExamPointRequested: viewModel.addExamPoint()
                    onOutputLanguageChosen: tag => viewModel.chooseOutputLanguage(tag)
                }
            }

            // The summary card's row, then the transcript, one card per segment in time order.
            TimelineList {
                objectName: "lectureTimeline"
                Layout.fillWidth: true
                Layout.fillHeight: true
                rows: viewModel.timelineRows
                imported: viewModel.imported
                canTranscribe: viewModel.audioAvailable
                cloudBusy: viewModel.cloudBusy
                onSeekRequested: ms => viewModel.seekTo(ms)
                onPlayRequested: (startMs, endMs) => viewModel.playSegment(startMs, endMs)
                onEditRequested: segmentId => viewModel.editSegment(segmentId)
                onCorrectRequested: segmentId => viewModel.correctSegment(segmentId)
                onDeleteRequested: segmentId => viewModel.deleteSegment(segmentId)
                onTranscribeRequested: viewModel.transcribe()
                summaryController: summaryCard
                onDeleteSummaryRequested: viewModel.removeSummary()
                onAddExamPointRequested: viewModel.addExamPoint()
            }
        }
    }
}
