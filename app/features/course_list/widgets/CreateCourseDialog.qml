import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The dialog that adds a course: the course name (focused; Enter submits), the professor and the
// syllabus (4 to 8 lines, scrolling beyond). A blank name keeps the dialog open without a message;
// otherwise it finishes with {name, professor, syllabus}, each trimmed. Cancel finishes with nothing.
ColumnLayout {
    id: view

    property var arguments: ({})

    signal finished(var value)

    function submit() {
        const name = nameField.text.trim()
        if (name.length === 0) {
            nameField.forceActiveFocus()
            return
        }
        view.finished({ name: name, professor: professorField.text.trim(), syllabus: syllabusArea.text.trim() })
    }

    // The dialog is created before it opens; the field takes the focus once it is shown.
    Component.onCompleted: Qt.callLater(() => nameField.forceActiveFocus())
    // The dialog hands the keyboard to this view once it is open: the name field takes it.
    onActiveFocusChanged: {
        if (view.activeFocus)
            nameField.forceActiveFocus()
    }

    spacing: 16
    implicitWidth: 420
    width: 420

    Label {
        Layout.fillWidth: true
        text: L10n.t.addCourse
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.titleLarge
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
    }

    ScrollView {
        id: scroller
        objectName: "createCourseScroll"
        Layout.fillWidth: true
        // As tall as the fields, within the window (room for the title, the buttons and the margins).
        Layout.preferredHeight: Math.min(fields.implicitHeight, Math.max(160, (view.Window.height > 0 ? view.Window.height : 720) - 220))
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            id: fields
            width: scroller.availableWidth
            spacing: 4

            Label {
                Layout.fillWidth: true
                text: L10n.t.courseName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.bodySmall
                font.weight: Font.Medium
                color: AppTheme.onSurface
            }
            TextField {
                id: nameField
                objectName: "courseNameField"
                Layout.fillWidth: true
                placeholderText: L10n.t.courseNameHint
                Accessible.name: L10n.t.courseName
                onAccepted: view.submit()
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: L10n.t.professorOptional
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.bodySmall
                font.weight: Font.Medium
                color: AppTheme.onSurface
            }
            TextField {
                id: professorField
                objectName: "professorField"
                Layout.fillWidth: true
                placeholderText: L10n.t.professorHint
                Accessible.name: L10n.t.professorOptional
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: L10n.t.syllabusOptional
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
                    objectName: "syllabusField"
                    placeholderText: L10n.t.syllabusHint
                    Accessible.name: L10n.t.syllabusOptional
                    wrapMode: TextEdit.Wrap
                    // Tab leaves the field as in the others (a tab character is of no use here).
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    KeyNavigation.tab: cancelButton
                    KeyNavigation.backtab: professorField
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            id: cancelButton
            objectName: "createCourseCancel"
            flat: true
            // Labels read as written (Material would print them in capitals).
            font.capitalization: Font.MixedCase
            text: L10n.t.cancel
            Accessible.name: L10n.t.cancel
            onClicked: view.finished(undefined)
        }
        FilledButton {
            objectName: "createCourseAdd"
            text: L10n.t.add
            onClicked: view.submit()
        }
    }
}
