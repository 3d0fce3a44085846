pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallowin

// The course hub's pre-class preview: the heading, then a card with the professor and syllabus line, the
// line telling what the preview is based on, the buttons "Edit professor / syllabus" (the edit dialog)
// and generate or regenerate (reported as `generateTapped`; the hub runs it), both disabled while
// `busy`; and, when a preview is stored, its overview, its preparation points and its units, collapsed
// under "Typical units" until opened.
ColumnLayout {
    id: card

    property var courseId: -1
    property bool busy: false
    property bool unitsExpanded: false
    readonly property color mutedColor: AppTheme.textSecondary

    signal generateTapped()

    spacing: 8

    // One unit of the preview: its title and, when there is one, its preparation text beneath.
    component PreviewUnit: ColumnLayout {
        id: unit
        required property var modelData
        required property int index
        objectName: "previewUnit_" + unit.index
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: L10n.displayText(unit.modelData.title)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.bodyMedium
            font.weight: Font.DemiBold
            color: AppTheme.onSurface
        }
        Label {
            Layout.fillWidth: true
            visible: unit.modelData.prep.length > 0
            text: L10n.displayText(unit.modelData.prep)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.bodySmall
            color: card.mutedColor
        }
    }

    CoursePreviewViewModel {
        id: previewModel
        courseId: card.courseId
    }

    Label {
        Layout.fillWidth: true
        text: L10n.t.previewTitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.titleMedium
        font.weight: Font.Bold
        color: AppTheme.onSurface
    }

    MirelCard {
        objectName: "previewCard"
        Layout.fillWidth: true

        contentItem: ColumnLayout {
            spacing: 8

            Label {
                objectName: "previewMetaLine"
                Layout.fillWidth: true
                text: previewModel.metaLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.bodyMedium
                color: card.mutedColor
            }
            Label {
                objectName: "previewSourceLine"
                Layout.fillWidth: true
                text: previewModel.sourceLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.labelMedium
                color: AppTheme.textHint
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "previewEditMeta"
                    flat: true
                    enabled: !card.busy
                    font.capitalization: Font.MixedCase
                    text: L10n.t.editProfessorSyllabus
                    Accessible.name: L10n.t.editProfessorSyllabus
                    onClicked: previewModel.openMetaDialog()
                }
                Button {
                    objectName: "previewGenerate"
                    enabled: !card.busy
                    // A tonal button: a light fill of the accent with the accent's text.
                    Material.background: AppTheme.secondaryContainer
                    Material.foreground: AppTheme.onSecondaryContainer
                    Material.elevation: 0
                    font.capitalization: Font.MixedCase
                    font.weight: Font.DemiBold
                    text: previewModel.generateLabel
                    Accessible.name: previewModel.generateLabel
                    onClicked: card.generateTapped()
                }
            }

            Label {
                objectName: "previewOverview"
                Layout.fillWidth: true
                visible: previewModel.hasPreview && previewModel.overview.length > 0
                text: L10n.displayText(previewModel.overview)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.bodyMedium
                lineHeight: 1.3
                color: AppTheme.onSurface
            }
            Repeater {
                model: previewModel.hasPreview ? previewModel.prepPoints : []
                delegate: Label {
                    required property string modelData
                    Layout.fillWidth: true
                    text: "·  " + L10n.displayText(modelData)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.onSurface
                }
            }

            ItemDelegate {
                objectName: "previewUnits"
                Layout.fillWidth: true
                visible: previewModel.hasPreview && previewModel.modules.length > 0
                leftPadding: 0
                rightPadding: 0
                text: L10n.t.typicalUnits
                Accessible.name: L10n.t.typicalUnits
                Accessible.checkable: true
                Accessible.checked: card.unitsExpanded
                onClicked: card.unitsExpanded = !card.unitsExpanded
                contentItem: RowLayout {
                    spacing: 8
                    Label {
                        Layout.fillWidth: true
                        text: L10n.t.typicalUnits
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.bodyLarge
                        font.weight: Font.DemiBold
                        color: AppTheme.onSurface
                    }
                    AppIcon {
                        name: card.unitsExpanded ? "expand_less" : "expand_more"
                        size: 22
                        color: card.mutedColor
                    }
                }
            }
            Repeater {
                model: previewModel.hasPreview && card.unitsExpanded ? previewModel.modules : []
                delegate: PreviewUnit {
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                }
            }
        }
    }
}
