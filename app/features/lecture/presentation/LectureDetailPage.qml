pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The page of one lecture: the app bar with the lecture's title and its menu, then top to bottom the
// diagram of the stored summary, the speaker-refinement banner, the player (or the banner that there is
// no audio), the two-step workflow guide and the timeline of the transcript.
Page {
    id: page
    objectName: "page_LectureDetailPage"

    property string routeKey
    property string pageName
    property var routeArguments: ({})
    property AppRouter router

    // The Actions of the app bar's menu now shown; replaced whenever the menu's entries change.
    property var shownMenuActions: []

    background: Rectangle { color: AppTheme.pageBackground }

    LectureDetailViewModel {
        id: viewModel
        recordingId: page.routeArguments.recordingId
        play: page.routeArguments.play === true
        stt: page.routeArguments.stt === true
        seekMs: page.routeArguments.seekMs
        pageItem: page
    }

    Component {
        id: menuActionComponent
        Action {
            property string value
            onTriggered: viewModel.chooseMenu(value)
        }
    }

    function rebuildMenu() {
        const old = []
        for (let i = 0; i < page.shownMenuActions.length; ++i)
            old.push(page.shownMenuActions[i])
        const created = []
        const items = viewModel.menuItems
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
        viewModel.menuChanged.connect(page.rebuildMenu)
        page.rebuildMenu()
    }
    Component.onDestruction: viewModel.menuChanged.disconnect(page.rebuildMenu)

    header: AppBar {
        id: appBar
        title: viewModel.title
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
                    autoPlay: viewModel.play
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

            LectureWorkflowGuide {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                visible: viewModel.showWorkflow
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

            // The transcript, one entry per segment in time order.
            ListView {
                id: timeline
                objectName: "lectureTimeline"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 8
                clip: true
                model: viewModel.segments
                delegate: Label {
                    required property var modelData
                    width: timeline.width
                    text: modelData.text
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 6
                    bottomPadding: 6
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    color: AppTheme.onSurface
                }
            }
        }
    }
}
