pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// Edits the professor and the syllabus of a course. Arguments: `professor` and `syllabus`, the stored
// texts the fields start with. "Save" finishes with {professor, syllabus} as typed (neither is required;
// empty fields clear the values); "Cancel" finishes with nothing.
ColumnLayout {
    id: view

    property var arguments: ({})

    signal finished(var value)

    // The dialog hands the keyboard to this view once it is open: the professor field takes it.
    onActiveFocusChanged: {
        if (view.activeFocus)
            professorField.forceActiveFocus()
    }

    spacing: 16
    width: Math.min(480, (view.Window.width > 0 ? view.Window.width : 800) - 96)

    Label {
        Layout.fillWidth: true
        text: L10n.t.professorSyllabusTitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.titleLarge
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        Label {
            Layout.fillWidth: true
            text: L10n.t.professor
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.bodySmall
            font.weight: Font.Medium
            color: AppTheme.onSurface
        }
        TextField {
            id: professorField
            objectName: "previewProfessorField"
            Layout.fillWidth: true
            text: view.arguments.professor ?? ""
            Accessible.name: L10n.t.professor
            KeyNavigation.tab: syllabusArea
        }

        Label {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: L10n.t.syllabus
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.bodySmall
            font.weight: Font.Medium
            color: AppTheme.onSurface
        }
        ScrollView {
            id: syllabusScroller
            Layout.fillWidth: true
            // 4 to 8 lines; beyond that the text scrolls inside.
            Layout.preferredHeight: {
                const lineHeight = syllabusArea.font.pixelSize * 1.45
                const lines = Math.max(4, Math.min(8, syllabusArea.lineCount))
                return lines * lineHeight + syllabusArea.topPadding + syllabusArea.bottomPadding
            }
            TextArea {
                id: syllabusArea
                objectName: "previewSyllabusField"
                text: view.arguments.syllabus ?? ""
                Accessible.name: L10n.t.syllabus
                wrapMode: TextEdit.Wrap
                // Tab leaves the field as in the others (a tab character is of no use here).
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: cancelButton
                KeyNavigation.backtab: professorField
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            id: cancelButton
            objectName: "previewMetaCancel"
            flat: true
            // Labels read as written (Material would print them in capitals).
            font.capitalization: Font.MixedCase
            text: L10n.t.cancel
            Accessible.name: L10n.t.cancel
            onClicked: view.finished(undefined)
        }
        FilledButton {
            objectName: "previewMetaSave"
            text: L10n.t.save
            onClicked: view.finished({ professor: professorField.text, syllabus: syllabusArea.text })
        }
    }
}
