pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The learning-ability card: the exam readiness of every course as a percentage and a bar, the AI
// explanation of the first course's weak spots, and the buttons that ask for it and reset the model.
MirelCard {
    id: card

    AbilityCardViewModel {
        id: viewModel
    }

    // One course: its name, its readiness at the end of the line and the bar below.
    component CourseRow: ColumnLayout {
        id: courseRow
        required property var modelData
        objectName: "abilityCourse_" + modelData.id
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: L10n.displayText(courseRow.modelData.name)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodyMedium
                color: AppTheme.onSurface
            }
            Label {
                objectName: "abilityPercent_" + courseRow.modelData.id
                text: courseRow.modelData.percent + "%"
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.bodyMedium
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
            }
        }
        ProgressBar {
            objectName: "abilityBar_" + courseRow.modelData.id
            Layout.fillWidth: true
            from: 0
            to: 1
            value: courseRow.modelData.fill
            Accessible.name: courseRow.modelData.name
        }
    }

    // The parts stand in a column layout of their own height at the top of the card. Handed the card's
    // height, the layout would spread any height the card has beyond its parts (for a moment, while the
    // rows change and the card's new height has not reached it) over the parts' cells, and the heading's
    // icon, centred in its cell, would be drawn below the heading, as far as under the card.
    contentItem: Item {
        // The layout by position: an id under the deferred contentItem makes qmllint refuse the card.
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0

        ColumnLayout {
            width: parent.width
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                AppIcon {
                    objectName: "abilityIcon"
                    name: "radar"
                    size: 22
                    color: AppTheme.primary
                }
                Label {
                    objectName: "abilityTitle"
                    Layout.fillWidth: true
                    text: L10n.t.abilityModel
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.titleMedium
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                }
            }
            Label {
                Layout.fillWidth: true
                text: L10n.t.abilityModelDesc
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodySmall
                color: AppTheme.textSecondary
            }

            Label {
                objectName: "abilityEmpty"
                Layout.fillWidth: true
                visible: !viewModel.hasCourses
                text: L10n.t.abilityModelEmpty
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodyMedium
                color: AppTheme.textSubdued
            }

            // The rows stand in a positioner of their own, one item of the card's layout: a new list (a course
            // added, a readiness that changed) makes the Repeater destroy its rows and make new ones, and Qt
            // 6.4's layout polished after that could still place the destroyed ones (docs/screens.md).
            Column {
                objectName: "abilityCourses"
                Layout.fillWidth: true
                visible: viewModel.hasCourses
                spacing: 12
                Repeater {
                    model: viewModel.rows
                    CourseRow {
                        width: parent ? parent.width : 0
                    }
                }
            }

            Label {
                objectName: "abilityExplanation"
                Layout.fillWidth: true
                visible: text.length > 0
                text: viewModel.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodyMedium
                color: AppTheme.onSurface
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                FilledButton {
                    objectName: "abilityExplain"
                    // While it runs, the spinner stands in for the label.
                    text: viewModel.explaining ? "" : L10n.t.explainWeakness
                    Accessible.name: L10n.t.explainWeakness
                    enabled: viewModel.canExplain
                    busy: viewModel.explaining
                    onClicked: viewModel.explain()
                }
                OutlinedButton {
                    objectName: "abilityReset"
                    text: L10n.t.resetAbilityModel
                    enabled: viewModel.canReset
                    onClicked: viewModel.reset()
                }
            }
        }
    }
}
