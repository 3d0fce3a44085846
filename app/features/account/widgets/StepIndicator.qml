pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The steps of a form as numbered circles with their labels under them and a thin line between
// neighbours. Steps before `current` show a check mark, the current one its number; they and the lines
// leading to them are dark, later ones grey.
Item {
    id: indicator

    property var labels: []
    property int current: 0

    readonly property color doneColor: AppTheme.primary
    readonly property color todoColor: AppTheme.iconDisabled
    readonly property real slotWidth: indicator.labels.length > 0 ? indicator.width / indicator.labels.length : 0
    readonly property bool rightToLeft: indicator.LayoutMirroring.enabled

    // Where a step's slot starts; the first step is on the leading side.
    function slotX(index) {
        return indicator.rightToLeft ? indicator.width - indicator.slotWidth * (index + 1) : indicator.slotWidth * index
    }

    implicitHeight: 64
    implicitWidth: 320
    Accessible.role: Accessible.ProgressBar
    Accessible.name: indicator.labels.length > 0
                     ? indicator.labels[Math.min(indicator.current, indicator.labels.length - 1)] : ""

    // The lines between the circles' centres.
    Repeater {
        model: Math.max(0, indicator.labels.length - 1)
        Rectangle {
            required property int index
            // From the centre of the step before it to its own, less the circles.
            x: Math.min(indicator.slotX(index), indicator.slotX(index + 1)) + indicator.slotWidth / 2 + 16
            y: 15
            width: Math.max(0, indicator.slotWidth - 32)
            height: 2
            color: index + 1 <= indicator.current ? indicator.doneColor : indicator.todoColor
        }
    }

    Repeater {
        model: indicator.labels
        Column {
            id: step
            required property int index
            required property string modelData
            readonly property bool reached: step.index <= indicator.current
            x: indicator.slotX(step.index)
            width: indicator.slotWidth
            spacing: 6

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32
                height: 32
                radius: 16
                color: step.reached ? indicator.doneColor : "white"
                border.width: step.reached ? 0 : 2
                border.color: indicator.todoColor
                AppIcon {
                    anchors.centerIn: parent
                    visible: step.index < indicator.current
                    name: "check"
                    size: 18
                    color: "white"
                }
                Label {
                    anchors.centerIn: parent
                    visible: step.index >= indicator.current
                    text: String(step.index + 1)
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.bodyMedium
                    font.weight: Font.Bold
                    color: step.reached ? "white" : indicator.todoColor
                }
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: step.modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: AppTheme.labelMedium
                font.weight: step.index === indicator.current ? Font.DemiBold : Font.Normal
                color: step.reached ? indicator.doneColor : AppTheme.textHint
            }
        }
    }
}
