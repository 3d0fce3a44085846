pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The actions under one transcript segment: edit, AI correction (a small progress ring in its place while
// `busy`, built only then) and delete (red). With `enabled` false the buttons stay shown but do not react.
// `segmentId` names the buttons (segmentEdit_<id>, segmentCorrect_<id>, segmentDelete_<id>).
Row {
    id: actions

    property var segmentId
    property bool busy: false

    signal editTapped()
    signal correctTapped()
    signal deleteTapped()

    spacing: 4

    ToolButton {
        objectName: "segmentEdit_" + actions.segmentId
        implicitWidth: 32
        implicitHeight: 32
        padding: 6
        Accessible.name: L10n.t.editSegment
        HoverTip { text: L10n.t.editSegment }
        contentItem: AppIcon {
            name: "edit"
            outlined: true
            size: 18
            color: actions.enabled ? AppTheme.textSubdued : AppTheme.iconMuted
        }
        onClicked: actions.editTapped()
    }

    Item {
        implicitWidth: 32
        implicitHeight: 32
        ToolButton {
            objectName: "segmentCorrect_" + actions.segmentId
            anchors.fill: parent
            visible: !actions.busy
            padding: 6
            Accessible.name: L10n.t.autoCorrect
            HoverTip { text: L10n.t.autoCorrect }
            contentItem: AppIcon {
                name: "spellcheck"
                size: 18
                color: actions.enabled ? AppTheme.textSubdued : AppTheme.iconMuted
            }
            onClicked: actions.correctTapped()
        }
        // Built only while busy: every card of a transcript has these actions, and few correct at once.
        Repeater {
            model: actions.busy ? 1 : 0
            BusyIndicator {
                objectName: "segmentCorrecting_" + actions.segmentId
                // Placed by its size, not anchored to its parent, which is gone while it is taken down.
                x: 8
                y: 8
                running: true
                width: 16
                height: 16
                padding: 0
                Material.accent: AppTheme.primary
            }
        }
    }

    ToolButton {
        objectName: "segmentDelete_" + actions.segmentId
        implicitWidth: 32
        implicitHeight: 32
        padding: 6
        Accessible.name: L10n.t.deleteSegment
        HoverTip { text: L10n.t.deleteSegment }
        contentItem: AppIcon {
            name: "delete"
            outlined: true
            size: 18
            color: actions.enabled ? AppTheme.destructive : AppTheme.destructiveDisabled
        }
        onClicked: actions.deleteTapped()
    }
}
