import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// One step row of the workflow guide: the badge (with the line down to the next row) and, beside it, the
// title; a done row adds its done label and Redo, the current row its description, `aboveButtons` and
// the filled action button followed by the row's own buttons (the children declared in it). `row` is one
// of LectureWorkflowGuideViewModel's rows.
RowLayout {
    id: stepRow

    property var row: ({})
    // Some step runs: Redo is disabled too.
    property bool anyRunning: false
    // Shown above the buttons of the current row.
    property alias aboveButtons: above.data
    // Further buttons after the action button of the current row.
    default property alias buttons: buttonFlow.data

    // The row's action, from its filled button or its Redo button.
    signal actionTriggered()

    readonly property bool isDone: row.state === "done"
    readonly property bool isCurrent: row.state === "current"
    readonly property color doneColor: AppTheme.success
    readonly property color trackColor: AppTheme.outlineVariant
    readonly property color pendingColor: AppTheme.textHint

    objectName: "workflowRow_" + row.step
    spacing: 12

    // The badge, and the line down to the next row.
    Item {
        Layout.preferredWidth: 28
        Layout.fillHeight: true
        Rectangle {
            id: badge
            objectName: "workflowBadge_" + stepRow.row.step
            width: 28
            height: 28
            radius: 14
            color: stepRow.isDone ? stepRow.doneColor : stepRow.isCurrent ? AppTheme.primary : stepRow.trackColor
            AppIcon {
                anchors.centerIn: parent
                visible: stepRow.isDone
                name: "check"
                size: 18
                color: "white"
            }
            Label {
                anchors.centerIn: parent
                visible: !stepRow.isDone
                text: stepRow.row.number !== undefined ? stepRow.row.number : ""
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.bodySmall
                font.weight: Font.Bold
                color: stepRow.isCurrent ? "white" : stepRow.pendingColor
            }
        }
        Rectangle {
            visible: !stepRow.row.last
            width: 2
            anchors.horizontalCenter: badge.horizontalCenter
            anchors.top: badge.bottom
            anchors.topMargin: 4
            anchors.bottom: parent.bottom
            color: stepRow.isDone ? stepRow.doneColor : stepRow.trackColor
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: stepRow.row.last ? 8 : 16
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 28
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: stepRow.row.title !== undefined ? stepRow.row.title : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodyLarge
                font.weight: stepRow.isCurrent ? Font.Bold : Font.Normal
                color: stepRow.row.state === "pending" ? stepRow.pendingColor : AppTheme.onSurface
            }
            Label {
                objectName: "workflowDoneLabel_" + stepRow.row.step
                visible: stepRow.isDone
                text: stepRow.row.doneLabel !== undefined ? stepRow.row.doneLabel : ""
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.labelMedium
                color: stepRow.doneColor
            }
            Button {
                objectName: "workflowRedo_" + stepRow.row.step
                visible: stepRow.row.showRedo === true
                enabled: !stepRow.anyRunning
                flat: true
                topInset: 0
                bottomInset: 0
                implicitHeight: 30
                leftPadding: 10
                rightPadding: 10
                font.capitalization: Font.MixedCase
                font.pixelSize: AppTheme.bodySmall
                text: L10n.t.redo
                onClicked: stepRow.actionTriggered()
            }
        }

        Label {
            visible: stepRow.isCurrent
            Layout.fillWidth: true
            text: stepRow.row.description !== undefined ? stepRow.row.description : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodySmall
            color: AppTheme.textTertiary
        }

        ColumnLayout {
            id: above
            visible: stepRow.isCurrent && above.children.length > 0
            Layout.fillWidth: true
            Layout.topMargin: 4
        }

        Flow {
            id: buttonFlow
            visible: stepRow.isCurrent
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            FilledButton {
                objectName: "workflowAction_" + stepRow.row.step
                iconName: "play_arrow"
                busy: stepRow.row.running === true
                enabled: stepRow.row.actionEnabled === true
                text: (stepRow.row.running ? stepRow.row.busyLabel : stepRow.row.actionLabel) || ""
                onClicked: stepRow.actionTriggered()
            }
        }
    }
}
