pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The collapsible card that walks through a recording's two processing steps: (1) the whole recording
// transcribed again by the AI speech service, which may be skipped, and (2) the AI content generated.
// The page hands in the flags and facts of the recording and what runs now, and performs the actions
// the card asks for through its signals; the card keeps only whether it is expanded.
Rectangle {
    id: guide
    objectName: "lectureWorkflowGuide"

    property bool whisperDone: false
    property bool whisperSkipped: false
    property bool audioAvailable: false
    property bool transcriptPresent: false
    property bool summaryPresent: false
    // "whisper" or "generate" while that step's action runs, else empty.
    property string busyStep
    // The running step's button text; empty: the generic "processing" text.
    property string busyLabel
    // The tag of the AI output language.
    property string outputLanguageTag
    property bool expanded: true

    signal transcribeRequested()
    signal skipRequested()
    signal generateRequested()
    signal addExamPointRequested()
    signal outputLanguageChosen(string tag)

    readonly property color doneColor: AppTheme.success
    readonly property color mutedColor: AppTheme.textTertiary
    readonly property color pendingColor: AppTheme.textHint
    readonly property color trackColor: AppTheme.outlineVariant

    implicitHeight: column.implicitHeight + 16
    radius: 12
    color: AppTheme.cardBackground
    border.color: AppTheme.panelOutline

    LectureWorkflowGuideViewModel {
        id: viewModel
        whisperDone: guide.whisperDone
        whisperSkipped: guide.whisperSkipped
        audioAvailable: guide.audioAvailable
        transcriptPresent: guide.transcriptPresent
        summaryPresent: guide.summaryPresent
        busyStep: guide.busyStep
        busyLabel: guide.busyLabel
        outputLanguageTag: guide.outputLanguageTag
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 8
        spacing: 0

        // The header toggles the card; it stays usable while a step runs.
        ItemDelegate {
            objectName: "workflowHeader"
            Layout.fillWidth: true
            Accessible.name: viewModel.headerText
            Accessible.role: Accessible.Button
            leftPadding: 8
            rightPadding: 8
            onClicked: guide.expanded = !guide.expanded
            contentItem: RowLayout {
                spacing: 10
                AppIcon {
                    name: viewModel.allDone ? "check_circle" : "route"
                    size: 22
                    color: viewModel.allDone ? guide.doneColor : AppTheme.primary
                }
                Label {
                    Layout.fillWidth: true
                    text: viewModel.headerText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyLarge
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                }
                AppIcon {
                    objectName: "workflowChevron"
                    name: guide.expanded ? "expand_less" : "expand_more"
                    size: 24
                    color: guide.mutedColor
                }
            }
        }

        LectureWorkflowStepRow {
            visible: guide.expanded
            Layout.fillWidth: true
            row: viewModel.rows[0]
            anyRunning: viewModel.anyRunning
            onActionTriggered: guide.transcribeRequested()

            Button {
                objectName: "workflowSkip"
                visible: viewModel.rows[0].showSkip
                enabled: !viewModel.anyRunning
                flat: true
                font.capitalization: Font.MixedCase
                text: L10n.t.skipThisStep
                onClicked: guide.skipRequested()
            }
        }

        LectureWorkflowStepRow {
            visible: guide.expanded
            Layout.fillWidth: true
            row: viewModel.rows[1]
            anyRunning: viewModel.anyRunning
            onActionTriggered: guide.generateRequested()

            // The output language of the generated content, above the buttons.
            aboveButtons: RowLayout {
                visible: viewModel.rows[1].showExtra
                spacing: 12
                Label {
                    text: L10n.t.outputLanguage
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.onSurface
                }
                ComboBox {
                    objectName: "workflowLanguage"
                    Layout.preferredWidth: 220
                    ClosingGuard.active: true
                    Accessible.name: L10n.t.outputLanguage
                    enabled: !viewModel.anyRunning
                    model: viewModel.languages
                    textRole: "nativeName"
                    valueRole: "tag"
                    currentIndex: viewModel.languageIndex
                    onActivated: index => guide.outputLanguageChosen(viewModel.languageTagAt(index))
                }
            }

            Button {
                objectName: "workflowAddExamPoint"
                visible: viewModel.rows[1].showExtra
                enabled: !viewModel.anyRunning
                flat: true
                font.capitalization: Font.MixedCase
                text: L10n.t.addExamPointManually
                contentItem: Row {
                    spacing: 6
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "add"
                        size: 20
                        color: AppTheme.primary
                        opacity: viewModel.anyRunning ? 0.4 : 1
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.t.addExamPointManually
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.bodyMedium
                        font.weight: Font.Medium
                        color: viewModel.anyRunning ? guide.pendingColor : AppTheme.primary
                    }
                }
                onClicked: guide.addExamPointRequested()
            }
        }
    }
}
