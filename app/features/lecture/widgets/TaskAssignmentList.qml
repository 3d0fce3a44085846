pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The tasks and assignments an AI summary found in a lecture: one white card per task in the summary's
// order (assignee, task, due line), or one grey line when there is none. `tasks` is the value the
// summary's view model makes with taskRowsValue: {emptyText, rows: [{assignee, task, dueLine}]}. The
// texts come from a model reply and are shown as plain text.
ColumnLayout {
    id: list
    objectName: "taskAssignmentList"

    property var tasks: ({ emptyText: "", rows: [] })

    spacing: 8

    Label {
        objectName: "taskListEmpty"
        visible: list.tasks.rows.length === 0
        Layout.fillWidth: true
        text: list.tasks.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.bodySmall
        color: AppTheme.textTertiary
    }

    // The tasks come a few per frame, so that a long list never holds the UI thread for long.
    GradualList {
        id: taskRows
        window: list.Window.window
        source: list.tasks.rows
    }
    Repeater {
        model: taskRows.rows

        delegate: Rectangle {
            id: card

            required property var entry
            required property int index

            objectName: "taskCard_" + index
            Layout.fillWidth: true
            implicitHeight: content.implicitHeight + 24
            radius: 12
            color: "white"
            border.color: AppTheme.panelOutline

            AppIcon {
                id: icon
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.leftMargin: 12
                anchors.topMargin: 12
                name: "assignment"
                size: 22
                color: AppTheme.primary
            }
            ColumnLayout {
                id: content
                anchors.left: icon.right
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 12
                spacing: 2
                Label {
                    objectName: "taskAssignee"
                    Layout.fillWidth: true
                    text: L10n.displayText(card.entry.assignee)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyMedium
                    font.weight: Font.Bold
                    color: AppTheme.onSurface
                }
                Label {
                    objectName: "taskText"
                    Layout.fillWidth: true
                    text: L10n.displayText(card.entry.task)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.onSurface
                }
                Label {
                    objectName: "taskDue"
                    visible: card.entry.dueLine.length > 0
                    Layout.fillWidth: true
                    text: card.entry.dueLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.labelMedium
                    color: AppTheme.textTertiary
                }
            }
        }
    }
}
