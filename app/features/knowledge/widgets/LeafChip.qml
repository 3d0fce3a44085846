pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// A knowledge point as a fully rounded chip: its title, its source time ("mm:ss") when it has one and,
// when accepted, its mastery ("63%") or the "to review" label. A suggested point is faded with a teal
// outline and carries a check and a cross of its own. A tap opens the point's lecture; a long press (or
// the Delete key) on an accepted point deletes it. Plain items with the keys of a button (Tab reaches it,
// Enter, Return or Space opens it on release; a press gives it the focus): a map's first frame shows
// dozens of points.
Item {
    id: chip

    property var nodeId
    property string title
    property bool suggested: false
    property string timeText
    // "mastery", "pendingReview" or "none".
    property string label: "none"
    property string percent

    signal clicked()
    signal confirmTapped()
    signal deleteTapped()
    signal longPressed()
    // The keyboard reached the chip or one of its buttons.
    signal focusedInside()

    readonly property color teal: AppTheme.knowledgeAccent
    readonly property bool visualFocus: chip.KeyboardFocus.visual
    readonly property bool down: tap.pressed || chip.ButtonKeys.down
    // Set by a long press, so that its release is no tap.
    property bool longPressSeen: false

    objectName: "leafChip_" + nodeId
    implicitHeight: 34
    implicitWidth: Math.min(content.implicitWidth + 24, 560)
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.focusable: true
    Accessible.onPressAction: chip.clicked()
    ButtonKeys.onClicked: chip.clicked()
    Keys.onDeletePressed: chip.longPressed()
    onActiveFocusChanged: if (chip.activeFocus) chip.focusedInside()

    TapHandler {
        id: tap
        // A button's policy: the press is the chip's alone, so nothing beneath it acts too.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onPressedChanged: {
            if (tap.pressed) {
                chip.longPressSeen = false
                chip.KeyboardFocus.takeFromPointer()
            }
        }
        onTapped: if (!chip.longPressSeen) chip.clicked()
        onLongPressed: {
            chip.longPressSeen = true
            chip.longPressed()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: chip.suggested ? Qt.rgba(0.90, 0.96, 0.93, 0.6) : AppTheme.knowledgeLeafContainer
        border.width: chip.suggested || chip.visualFocus ? 1 : 0
        border.color: chip.visualFocus ? AppTheme.primary : chip.teal
        opacity: chip.down ? 0.8 : 1
    }

    Row {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 12
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 360)
            text: L10n.displayText(chip.title)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: AppTheme.bodySmall
            font.weight: Font.Medium
            color: chip.suggested ? AppTheme.textSecondary : chip.teal
        }
        // The source time and the mastery, each built only for a point that has one.
        Repeater {
            model: chip.timeText.length > 0 ? 1 : 0
            Text {
                y: (content.height - height) / 2
                text: chip.timeText
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.labelSmall
                color: AppTheme.textHint
            }
        }
        Repeater {
            model: !chip.suggested && chip.label !== "none" ? 1 : 0
            Text {
                y: (content.height - height) / 2
                text: chip.label === "mastery" ? chip.percent : L10n.t.pendingReview
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.labelSmall
                color: AppTheme.textHint
            }
        }
        // The check and the cross of a suggested point, built only for one: most points are accepted,
        // and a map holds hundreds of them.
        Repeater {
            model: chip.suggested ? 1 : 0
            Row {
                // Placed by the chip's row, not anchored to its parent, which is gone while the buttons
                // are taken down.
                y: (content.height - height) / 2
                spacing: 6
                AbstractButton {
                    id: confirmButton
                    objectName: "leafConfirm_" + chip.nodeId
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 22
                    implicitHeight: 22
                    Accessible.name: L10n.t.confirm
                    HoverTip { text: L10n.t.confirm }
                    hoverEnabled: true
                    onClicked: chip.confirmTapped()
                    onActiveFocusChanged: if (confirmButton.activeFocus) chip.focusedInside()
                    contentItem: AppIcon { name: "check_circle"; size: 18; color: AppTheme.success }
                    background: Rectangle {
                        radius: 11
                        color: "transparent"
                        border.width: confirmButton.visualFocus ? 1 : 0
                        border.color: AppTheme.primary
                    }
                }
                AbstractButton {
                    id: deleteButton
                    objectName: "leafDelete_" + chip.nodeId
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 22
                    implicitHeight: 22
                    Accessible.name: L10n.t.deleteLabel
                    HoverTip { text: L10n.t.deleteLabel }
                    hoverEnabled: true
                    onClicked: chip.deleteTapped()
                    onActiveFocusChanged: if (deleteButton.activeFocus) chip.focusedInside()
                    contentItem: AppIcon { name: "close"; size: 18; color: AppTheme.destructive }
                    background: Rectangle {
                        radius: 11
                        color: "transparent"
                        border.width: deleteButton.visualFocus ? 1 : 0
                        border.color: AppTheme.primary
                    }
                }
            }
        }
    }
}
