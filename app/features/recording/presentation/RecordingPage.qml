pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallowin

// The recording screen: a compact header (close, title, red dot and elapsed time while recording, the
// language, segment-length, engine and AI-transcription chips), a notice when the microphone delivers no
// sound or no audio arrives (the recording goes on and waits for it), a recording ended by itself (full
// disk, failed write) or a stop could not complete the recording's row (it is finished at the next
// start) or why no live transcript comes (the speech model), the live transcript or a hint (listening,
// or recording without a live transcript), the input-level bars while a recording runs or is paused,
// which snack bars leave free, and the control bar (highlight, split, the microphone, end). Everything it
// shows and does goes through RecordingViewModel.
RoutedPage {
    id: page
    objectName: "page_" + pageName

    readonly property var controls: viewModel.controls

    // Snack bars stand above the level meter: whether the microphone delivers is what the student checks
    // at the start, while the notices of the start come.
    snackRoom: levelMeter.visible ? levelMeter.height + 8 : 0

    background: Rectangle { color: AppTheme.pageBackground }

    RecordingViewModel {
        id: viewModel
        lang: page.routeArguments.lang ?? ""
        courseId: page.routeArguments.courseId ?? null
    }

    NextFrame {
        id: firstFrame
        window: page.Window.window
        onFrame: viewModel.shown()
    }

    Component.onCompleted: firstFrame.request()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- header ----
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 16
            Layout.topMargin: 8
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ToolButton {
                    objectName: "recordingClose"
                    Accessible.name: viewModel.closeLabel
                    contentItem: AppIcon { name: "close"; color: AppTheme.onSurface }
                    onClicked: viewModel.close()
                }
                Label {
                    objectName: "recordingTitle"
                    Layout.fillWidth: true
                    text: L10n.displayText(viewModel.title)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.titleMedium
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                }
                Rectangle {
                    objectName: "recordingDot"
                    visible: page.controls.redDot
                    implicitWidth: 8
                    implicitHeight: 8
                    radius: 4
                    color: AppTheme.record
                }
                Label {
                    objectName: "recordingElapsed"
                    text: viewModel.elapsedText
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: AppTheme.bodyLarge
                    color: AppTheme.onSurface
                }
            }

            // The chips sit at the trailing edge: the flow is as wide as the chips in one line (at most
            // the header's width, where they wrap) and anchored right, which mirroring turns to the left.
            Item {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                implicitHeight: chipFlow.height

                Flow {
                    id: chipFlow
                    objectName: "recordingChips"
                    anchors.right: parent.right
                    width: Math.min(parent.width, languageChip.implicitWidth + lengthChip.implicitWidth
                                    + engineChip.implicitWidth + aiChip.implicitWidth + 3 * spacing)
                    spacing: 8

                    Chip {
                        id: languageChip
                        objectName: "chipLanguage"
                        kind: "config"
                        text: viewModel.languageLabel
                        enabled: page.controls.chips
                        Accessible.name: L10n.t.transcriptionLanguage + ": " + viewModel.languageLabel
                        HoverTip {
                            text: L10n.t.transcriptionLanguage
                            menuOpen: languageMenu.visible
                        }
                        onClicked: languageMenu.open()

                        Menu {
                            id: languageMenu
                            ClosingGuard.active: true
                            objectName: "languageMenu"
                            y: languageChip.height
                            Repeater {
                                model: viewModel.languages
                                MenuItem {
                                    required property var modelData
                                    objectName: "language_" + modelData.code
                                    text: modelData.label
                                    checkable: true
                                    checked: modelData.code === viewModel.sourceLang
                                    onTriggered: viewModel.chooseLanguage(modelData.code)
                                }
                            }
                        }
                    }
                    Chip {
                        id: lengthChip
                        objectName: "chipLength"
                        kind: "config"
                        text: viewModel.lengthLabel
                        enabled: page.controls.chips
                        Accessible.name: L10n.t.segmentLength + ": " + viewModel.lengthLabel
                        onClicked: viewModel.chooseLength()
                    }
                    Chip {
                        id: engineChip
                        objectName: "chipEngine"
                        kind: "config"
                        text: viewModel.engineLabel
                        enabled: page.controls.chips
                        Accessible.name: L10n.t.transcriptionEngine + ": " + viewModel.engineLabel
                        onClicked: viewModel.chooseEngine()
                    }
                    Chip {
                        id: aiChip
                        objectName: "chipAiStt"
                        kind: "config"
                        iconName: "graphic_eq"
                        text: L10n.t.aiSttChip
                        enabled: page.controls.aiTranscription
                        onClicked: viewModel.transcribeWithAi()
                    }
                }
            }
        }

        // ---- what the screen tells of the capture: no sound arriving, a recording that ended, a row left open ----
        Rectangle {
            objectName: "captureIssue"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            visible: viewModel.captureIssue.length > 0
            implicitHeight: issueRow.implicitHeight + 20
            radius: 12
            color: viewModel.captureIssueIsError ? AppTheme.dangerContainer : AppTheme.warningContainer
            border.color: viewModel.captureIssueIsError ? AppTheme.danger : AppTheme.warningStrong
            Accessible.role: Accessible.AlertMessage
            Accessible.name: viewModel.captureIssue

            RowLayout {
                id: issueRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 10
                AppIcon {
                    name: viewModel.captureIssueIcon
                    size: 22
                    color: viewModel.captureIssueIsError ? AppTheme.danger : AppTheme.warningStrong
                }
                Label {
                    objectName: "captureIssueText"
                    Layout.fillWidth: true
                    text: viewModel.captureIssue
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.textStrong
                }
            }
        }

        // ---- body ----
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LiveTranscriptList {
                objectName: "recordingTranscript"
                anchors.fill: parent
                visible: viewModel.body === "list"
                feed: viewModel.transcript as LiveTranscriptFeed
                onEditRequested: segmentId => viewModel.editSegment(segmentId)
                onCorrectRequested: segmentId => viewModel.correctSegment(segmentId)
                onDeleteRequested: segmentId => viewModel.deleteSegment(segmentId)
            }

            // Listening, or recording without a live transcript (the hint's lines say which).
            ColumnLayout {
                objectName: "listeningHint"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 560)
                visible: viewModel.body === "listening" || viewModel.body === "recordingOnly"
                spacing: 12
                AppIcon {
                    objectName: "listeningHintIcon"
                    Layout.fillWidth: true
                    name: viewModel.body === "recordingOnly" ? "mic" : "graphic_eq"
                    size: 56
                    color: AppTheme.textHint
                }
                // The hint's two lines in labels of their own, not a Repeater: a Repeater made its labels
                // anew at each change of the list, while the layout's polish still held the old ones.
                Label {
                    objectName: "listeningHintLine_0"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: viewModel.hintLines[0] ?? ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.bodyLarge
                    color: AppTheme.textSubdued
                }
                Label {
                    objectName: "listeningHintLine_1"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: viewModel.hintLines[1] ?? ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.bodyLarge
                    color: AppTheme.textSubdued
                }
            }

            ColumnLayout {
                objectName: "readyHint"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 560)
                visible: viewModel.body === "ready"
                spacing: 12
                AppIcon {
                    Layout.fillWidth: true
                    name: "mic_none"
                    size: 56
                    color: AppTheme.textHint
                }
                Label {
                    Layout.fillWidth: true
                    text: L10n.t.recordingReadyHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.bodyLarge
                    color: AppTheme.textSubdued
                }
                Label {
                    objectName: "readyLine"
                    Layout.fillWidth: true
                    text: viewModel.readyLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.bodySmall
                    color: AppTheme.textTertiary
                }
            }
        }

        AudioWaveform {
            id: levelMeter
            objectName: "recordingLevel"
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            visible: page.controls.levelBars
            active: page.controls.levelBarsActive
            level: viewModel.amplitude
        }
    }

    // ---- control bar ----
    // The page's footer: the window's snack bar stands above it, clear of the controls.
    footer: Rectangle {
        implicitHeight: controlRow.implicitHeight + 24
        color: "white"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: AppTheme.outlineVariant
        }

        // Four cells of equal width, each control centred in its own; the row follows the reading
        // direction.
        Row {
            id: controlRow
            readonly property real cellWidth: width / 4
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter

            Item {
                width: controlRow.cellWidth
                height: 68
                RecordingRoundButton {
                    objectName: "highlightButton"
                    anchors.centerIn: parent
                    iconName: "bookmark_add"
                    iconColor: AppTheme.warningStrong
                    caption: L10n.t.highlight
                    enabled: page.controls.highlight
                    onClicked: viewModel.highlight()
                }
            }
            Item {
                width: controlRow.cellWidth
                height: 68
                RecordingRoundButton {
                    objectName: "splitButton"
                    anchors.centerIn: parent
                    iconName: "wrap_text"
                    iconColor: AppTheme.onSurface
                    caption: L10n.t.split
                    enabled: page.controls.split
                    onClicked: viewModel.split()
                }
            }
            Item {
                width: controlRow.cellWidth
                height: 68
                RoundButton {
                    objectName: "micButton"
                    anchors.centerIn: parent
                    width: 68
                    height: 68
                    // Still enabled while a start runs (the view model ignores a press then, and the
                    // spinner shows it): a disabled button loses the focus, and Qt gives it back
                    // afterwards, but not as keyboard focus, so that a recording started with Space or
                    // Enter would run with no focus ring on the button that has the focus.
                    enabled: page.controls.microphone || page.controls.micLook === "busy"
                    // Pressed while recording: a switch that is on.
                    Accessible.name: L10n.t.newRecording
                    Accessible.checkable: true
                    Accessible.checked: page.controls.micLook === "pause"
                    Material.elevation: 4
                    Material.background: page.controls.micLook === "busy" ? AppTheme.textHint
                                         : page.controls.micLook === "resume" ? AppTheme.recordResume : AppTheme.textStrong
                    contentItem: Item {
                        AppIcon {
                            anchors.centerIn: parent
                            visible: page.controls.micLook !== "busy"
                            name: page.controls.micLook === "pause" ? "pause"
                                  : page.controls.micLook === "resume" ? "play_arrow" : "mic"
                            size: 32
                            color: "white"
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: page.controls.micLook === "busy"
                            running: visible
                            width: 32
                            height: 32
                            Material.accent: "white"
                        }
                    }
                    onClicked: viewModel.toggleMicrophone()
                }
            }
            Item {
                width: controlRow.cellWidth
                height: 68
                RecordingRoundButton {
                    objectName: "endButton"
                    anchors.centerIn: parent
                    iconName: "stop"
                    iconColor: AppTheme.record
                    caption: L10n.t.end
                    enabled: page.controls.end
                    onClicked: viewModel.end()
                }
            }
        }
    }
}
