pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The page of one lecture: the app bar with the lecture's title and its menu, then top to bottom the
// diagram of the stored summary, the speaker-refinement banner, the player (or the banner that there is
// no audio), the two-step workflow guide and the timeline of the transcript, headed by the summary card.
Page {
    id: page
    objectName: "page_LectureDetailPage"

    property string routeKey
    property string pageName
    property var routeArguments: ({})
    property AppRouter router

    // The Actions of the app bar's menu now shown; replaced whenever the menu's entries change.
    property var shownMenuActions: []
    // Whether the workflow guide is expanded; kept here, since the guide is made only while it is shown.
    property bool workflowExpanded: true

    background: Rectangle { color: AppTheme.pageBackground }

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

    Component {
        id: menuActionComponent
        Action {
            property string value
            onTriggered: viewModel.chooseMenu(value)
        }
    }

    // The window whose next frame the menu waits for, while it waits.
    property var menuWindow: null

    // The menu's entries are made after the next frame, so that the page's first frame with its data does
    // not wait for them; at once when the page is in no shown window.
    function scheduleMenu() {
        if (page.menuWindow)
            return
        const window = page.Window.window
        if (!window || !window.visible) {
            page.rebuildMenu()
            return
        }
        page.menuWindow = window
        window.frameSwapped.connect(page.menuAfterFrame)
    }
    function menuAfterFrame() {
        if (!page.menuWindow)
            return
        page.menuWindow.frameSwapped.disconnect(page.menuAfterFrame)
        page.menuWindow = null
        page.rebuildMenu()
    }

    // Makes the menu's entries anew only when their values, texts or states changed: each new set of
    // entries makes the menu's items anew.
    function rebuildMenu() {
        const items = viewModel.menuItems
        if (items.length === page.shownMenuActions.length) {
            let same = true
            for (let i = 0; i < items.length && same; ++i) {
                const shown = page.shownMenuActions[i]
                same = shown.value === items[i].value && shown.text === items[i].label
                       && shown.enabled === items[i].enabled
            }
            if (same)
                return
        }
        const old = []
        for (let i = 0; i < page.shownMenuActions.length; ++i)
            old.push(page.shownMenuActions[i])
        const created = []
        for (let i = 0; i < items.length; ++i) {
            created.push(menuActionComponent.createObject(page, {
                value: items[i].value,
                text: items[i].label,
                enabled: items[i].enabled,
                objectName: "menu_" + items[i].value
            }))
        }
        page.shownMenuActions = created
        appBar.menuActions = created
        for (let i = 0; i < old.length; ++i)
            old[i].destroy()
    }

    Component.onCompleted: {
        viewModel.menuChanged.connect(page.scheduleMenu)
        summaryCard.seekRequested.connect(page.seekTo)
        summaryCard.examPointsUpdated.connect(page.storeExamPoints)
        page.scheduleMenu()
    }
    Component.onDestruction: {
        if (page.menuWindow)
            page.menuWindow.frameSwapped.disconnect(page.menuAfterFrame)
        viewModel.menuChanged.disconnect(page.scheduleMenu)
        summaryCard.seekRequested.disconnect(page.seekTo)
        summaryCard.examPointsUpdated.disconnect(page.storeExamPoints)
    }

    header: AppBar {
        id: appBar
        title: L10n.displayText(viewModel.title)
        showBack: true
        onBackTapped: viewModel.back()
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
            font.pixelSize: 15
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
