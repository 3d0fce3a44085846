pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The AI study content of a lecture, first in its timeline: a header with the title, the read-aloud
// speed, the read-aloud button and the delete button; a scrolling row of section chips and the assistant
// chip; the selected section (key points with the overview and keywords, counter-arguments, exam points,
// tasks, further reading); and one chip per source segment. The card shows its `controller`, which holds
// the summary, the segments, the selected section and the rate, and which the owner keeps for as long as
// the card's state should last (the card's item may be made anew as the list scrolls or reloads).
// Overview, points, keywords and readings come from a model or the user and are shown as plain text.
Item {
    id: card
    objectName: "summaryCard"

    required property SummaryCardController controller

    // The owner deletes the summary (no confirmation).
    signal deleteRequested()
    // The owner asks for a manual exam point for the shown summary.
    signal addExamPointRequested()

    readonly property color mutedColor: AppTheme.textTertiary
    readonly property color boxColor: AppTheme.surfaceTinted

    implicitHeight: column.implicitHeight + 32

    // The lists' entries come a few per frame: a card of a hundred long entries shows its first ones a
    // frame later and never holds the UI thread for long.
    GradualList {
        id: boxRows
        window: card.Window.window
        source: card.controller.section === 0 ? card.controller.keyPoints
              : card.controller.section === 1 ? card.controller.counterArguments
              : card.controller.section === 3 ? card.controller.furtherReading : []
    }
    GradualList {
        id: examRows
        window: card.Window.window
        source: card.controller.section === 2 ? card.controller.examPoints : []
    }
    GradualList {
        id: keywordRows
        window: card.Window.window
        source: card.controller.keywords
    }
    GradualList {
        id: sourceRows
        window: card.Window.window
        source: card.controller.sources
    }

    CardSurface {
        anchors.fill: parent
    }

    // While read-aloud waits for the speech service or the sound system (a server that hangs), a note under
    // the read-aloud button, over the content: it appears a while after the press, so it takes no place
    // of its own and moves nothing the pointer may be on. It takes no input; it goes once the speech
    // starts or reading stops.
    Rectangle {
        id: waitingNote
        objectName: "readAloudWaitingNote"
        z: 2
        visible: card.controller.soundWaiting
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: column.y + header.height + 4
        width: Math.min(waitingLine.implicitWidth + 24, column.width, 440)
        height: waitingLine.implicitHeight + 16
        radius: 8
        color: AppTheme.cardBackground
        border.color: AppTheme.panelOutline
        Label {
            id: waitingLine
            objectName: "readAloudWaiting"
            anchors.fill: parent
            anchors.margins: 8
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            text: card.controller.waitingForSound ? L10n.t.readAloudWaitingForSound : L10n.t.readAloudWaitingForSpeech
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodySmall
            color: AppTheme.textSecondary
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        // Header: sparkle, title, speed, read-aloud, delete.
        RowLayout {
            id: header
            Layout.fillWidth: true
            spacing: 4

            AppIcon {
                name: "auto_awesome"
                size: 22
                color: AppTheme.primary
            }
            Label {
                objectName: "summaryTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                text: L10n.t.aiContentTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.titleSmall
                font.weight: Font.Bold
                color: AppTheme.onSurface
            }
            ToolButton {
                id: speedButton
                objectName: "speedMenu"
                Accessible.name: L10n.t.readingSpeed
                HoverTip {
                    text: L10n.t.readingSpeed
                    menuOpen: speedButton.speedMenu !== null && speedButton.speedMenu.visible
                }
                // The menu is made at its first opening, so that the card is quicker to make.
                property Menu speedMenu: null
                onClicked: {
                    if (!speedButton.speedMenu)
                        speedButton.speedMenu = speedMenuComponent.createObject(speedButton, { parent: speedButton })
                    speedButton.speedMenu.open()
                }
                contentItem: Row {
                    spacing: 4
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "speed"
                        size: 20
                        color: AppTheme.onSurface
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.controller.speedLabel
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.bodySmall
                        font.weight: Font.Medium
                        color: AppTheme.onSurface
                    }
                }

                Component {
                    id: speedMenuComponent
                    Menu {
                        id: speedChoices
                        ClosingGuard.active: true
                        y: speedButton.height
                        Repeater {
                            model: card.controller.speeds
                            MenuItem {
                                id: speedItem
                                required property var modelData
                                required property int index
                                objectName: "speed_" + modelData.label
                                text: modelData.label
                                Accessible.name: modelData.label
                                onTriggered: card.controller.chooseSpeed(index)
                                contentItem: Row {
                                    spacing: 12
                                    AppIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: speedItem.modelData.current ? "check" : "speed"
                                        size: 20
                                        color: speedItem.modelData.current ? AppTheme.primary : card.mutedColor
                                    }
                                    Label {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: speedItem.modelData.label
                                        textFormat: Text.PlainText
                                        font.pixelSize: AppTheme.bodyMedium
                                        color: AppTheme.onSurface
                                    }
                                }
                            }
                        }
                    }
                }
            }
            ToolButton {
                id: readButton
                objectName: "readAloud"
                enabled: card.controller.canReadAloud
                Accessible.name: card.controller.speaking ? L10n.t.stopReading : L10n.t.playReading
                HoverTip { text: card.controller.speaking ? L10n.t.stopReading : L10n.t.playReading }
                onClicked: card.controller.toggleReadAloud()
                contentItem: AppIcon {
                    name: card.controller.speaking ? "stop_circle" : "play_circle"
                    color: readButton.enabled ? AppTheme.primary : AppTheme.iconMuted
                }
            }
            ToolButton {
                objectName: "deleteSummary"
                Accessible.name: L10n.t.deleteSummary
                HoverTip { text: L10n.t.deleteSummary }
                onClicked: card.deleteRequested()
                contentItem: AppIcon {
                    name: "delete_outline"
                    color: card.mutedColor
                }
            }
        }

        // The sections, then the assistant.
        // Right to left the row fills the view, so that its first chip sits at the leading (right) edge,
        // and a row wider than the view starts scrolled to that edge.
        Flickable {
            id: chipView
            objectName: "sectionChips"
            Layout.fillWidth: true
            Layout.preferredHeight: chipRow.implicitHeight
            contentWidth: chipRow.width
            contentHeight: chipRow.implicitHeight
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            function showLeadingEdge() {
                if (chipView.LayoutMirroring.enabled)
                    chipView.contentX = Math.max(0, chipView.contentWidth - chipView.width)
            }
            onContentWidthChanged: showLeadingEdge()
            onWidthChanged: showLeadingEdge()

            Row {
                id: chipRow
                width: Math.max(implicitWidth, chipView.width)
                spacing: 8
                Repeater {
                    model: [
                        { section: 0, label: L10n.t.sectionKeyPoints },
                        { section: 1, label: L10n.t.sectionCounter },
                        { section: 2, label: L10n.t.sectionExam },
                        { section: 4, label: L10n.t.sectionTasks },
                        { section: 3, label: L10n.t.sectionReading }
                    ]
                    Chip {
                        id: sectionChip
                        required property var modelData
                        objectName: "section_" + modelData.section
                        kind: "choice"
                        text: modelData.label
                        Accessible.name: modelData.label
                        checked: card.controller.section === modelData.section
                        onClicked: {
                            card.controller.selectSection(sectionChip.modelData.section)
                            // A tap toggles a choice chip: it follows the selected section again.
                            sectionChip.checked = Qt.binding(() => card.controller.section === sectionChip.modelData.section)
                        }
                    }
                }
                Chip {
                    objectName: "assistantChip"
                    kind: "action"
                    iconName: "smart_toy"
                    text: L10n.t.aiAssistant
                    Accessible.name: L10n.t.aiAssistant
                    onClicked: card.controller.openAssistant()
                }
            }
        }

        // Section 0: the overview first.
        Label {
            objectName: "summaryOverview"
            Layout.fillWidth: true
            visible: card.controller.section === 0 && card.controller.overview.length > 0
            text: L10n.displayText(card.controller.overview)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyLarge
            lineHeight: 1.3
            color: AppTheme.onSurface
        }

        // Sections 0, 1 and 3: boxes of text, or the grey line of an empty section.
        Label {
            objectName: "sectionEmpty"
            Layout.fillWidth: true
            visible: boxes.count === 0 && (card.controller.section === 0 || card.controller.section === 1 || card.controller.section === 3)
            text: card.controller.section === 0 ? L10n.t.noKeyPointsYet : L10n.t.regenerateForSection
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodySmall
            color: card.mutedColor
        }
        Repeater {
            id: boxes
            model: boxRows.rows
            Rectangle {
                id: box
                required property string entry
                required property int index
                objectName: "sectionBox_" + index
                Layout.fillWidth: true
                implicitHeight: boxText.implicitHeight + 20
                radius: 10
                color: card.boxColor
                AppIcon {
                    id: boxIcon
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.margins: 10
                    name: card.controller.section === 0 ? "lightbulb" : card.controller.section === 1 ? "forum" : "menu_book"
                    size: 20
                    color: AppTheme.primary
                }
                Label {
                    id: boxText
                    anchors.left: boxIcon.right
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.leftMargin: 10
                    anchors.rightMargin: 12
                    anchors.topMargin: 10
                    text: L10n.displayText(box.entry)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.onSurface
                }
            }
        }

        // Section 2: the exam points, then the add button.
        Label {
            objectName: "noExamPoints"
            Layout.fillWidth: true
            visible: card.controller.section === 2 && card.controller.examPoints.length === 0
            text: L10n.t.noExamPointsYet
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodySmall
            color: card.mutedColor
        }
        Repeater {
            model: examRows.rows
            Rectangle {
                id: tile
                required property var entry
                readonly property string listName: entry.manual ? "manual" : "ai"
                objectName: "examPoint_" + listName + "_" + entry.index
                Layout.fillWidth: true
                implicitHeight: Math.max(tileText.implicitHeight, 32) + 20
                radius: 10
                color: card.boxColor
                AppIcon {
                    id: target
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.margins: 10
                    name: "gps_fixed"
                    size: 20
                    color: AppTheme.error
                }
                Rectangle {
                    id: badge
                    anchors.left: target.right
                    anchors.top: parent.top
                    anchors.leftMargin: 8
                    anchors.topMargin: 10
                    implicitWidth: badgeText.implicitWidth + 12
                    implicitHeight: badgeText.implicitHeight + 4
                    radius: 6
                    color: tile.entry.manual ? AppTheme.manualTagContainer : AppTheme.generatedTagContainer
                    Label {
                        id: badgeText
                        anchors.centerIn: parent
                        text: tile.entry.manual ? L10n.t.manualBadge : "AI"
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.labelSmall
                        font.weight: Font.Bold
                        color: tile.entry.manual ? AppTheme.manualTag : AppTheme.generatedTag
                    }
                }
                Label {
                    id: tileText
                    anchors.left: badge.right
                    anchors.right: remove.left
                    anchors.top: parent.top
                    anchors.leftMargin: 8
                    anchors.topMargin: 10
                    text: L10n.displayText(tile.entry.text)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.onSurface
                }
                ToolButton {
                    id: remove
                    objectName: "examPointRemove_" + tile.listName + "_" + tile.entry.index
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.rightMargin: 4
                    Accessible.name: L10n.t.deleteLabel
                    HoverTip { text: L10n.t.deleteLabel }
                    onClicked: card.controller.removeExamPoint(tile.entry.manual, tile.entry.index)
                    contentItem: AppIcon {
                        name: "close"
                        size: 18
                        color: card.mutedColor
                    }
                }
            }
        }
        Button {
            objectName: "addExamPoint"
            visible: card.controller.section === 2
            flat: true
            text: L10n.t.addExamPoint
            Accessible.name: L10n.t.addExamPoint
            onClicked: card.addExamPointRequested()
            contentItem: Row {
                spacing: 6
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "add"
                    size: 20
                    color: AppTheme.primary
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.t.addExamPoint
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.bodyMedium
                    font.weight: Font.Medium
                    color: AppTheme.primary
                }
            }
        }

        // Section 4: the tasks, made while that section is shown.
        Repeater {
            model: card.controller.section === 4 ? 1 : 0
            TaskAssignmentList {
                Layout.fillWidth: true
                tasks: card.controller.tasks
            }
        }

        // Section 0: the keywords, wrapping over lines.
        Flow {
            objectName: "summaryKeywords"
            Layout.fillWidth: true
            visible: card.controller.section === 0 && card.controller.keywords.length > 0
            spacing: 6
            Repeater {
                model: keywordRows.rows
                Rectangle {
                    id: keyword
                    required property string entry
                    required property int index
                    objectName: "keyword_" + index
                    implicitWidth: Math.min(keywordText.implicitWidth + 20, column.width)
                    implicitHeight: keywordText.implicitHeight + 8
                    width: implicitWidth
                    height: implicitHeight
                    radius: height / 2
                    color: AppTheme.surfaceIndigo
                    Label {
                        id: keywordText
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        verticalAlignment: Text.AlignVCenter
                        text: L10n.displayText(keyword.entry)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.labelMedium
                        color: AppTheme.primary
                    }
                }
            }
        }

        // Every section: the source segments.
        Flow {
            objectName: "summarySources"
            Layout.fillWidth: true
            visible: card.controller.sources.length > 0
            spacing: 6
            Repeater {
                model: sourceRows.rows
                Chip {
                    id: sourceChip
                    required property var entry
                    objectName: "source_" + entry.id
                    kind: "action"
                    iconName: "schedule"
                    implicitHeight: 28
                    text: entry.label
                    Accessible.name: entry.label
                    onClicked: card.controller.tapSource(sourceChip.entry.id)
                }
            }
        }
    }
}
