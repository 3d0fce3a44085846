import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Tallowin

// The tool tip of a button, declared inside it: `text` on a small dark plate above the button (below it
// when there is no room above), shown once the pointer has rested on the button for `delay` ms. It hides
// as soon as the pointer leaves; a press hides it until the pointer has left and come back; and it stays
// hidden while `menuOpen` (bound to the `visible` of the menu the button opens). The plate lies on top of
// the window, above popups, and takes no input: a click where it shows reaches the control under it.
Item {
    id: tip

    property string text
    property int delay: 500
    // Whether a menu the button opened is open.
    property bool menuOpen: false
    // The button it belongs to: the item it is declared in.
    readonly property T.AbstractButton control: tip.parent as T.AbstractButton

    readonly property bool hovered: tip.control !== null && tip.control.hovered
    readonly property bool pressed: tip.control !== null && (tip.control.pressed || tip.control.down)
    // Set by a press; cleared once the pointer is off the button with no menu open (an open menu takes
    // the button's hover while the pointer stays on it).
    property bool pressedSinceEntered: false
    readonly property bool wanted: tip.hovered && tip.control.visible && tip.text.length > 0
                                   && !tip.pressed && !tip.pressedSinceEntered && !tip.menuOpen
    property bool shown: false

    visible: false
    width: 0
    height: 0

    onPressedChanged: {
        if (tip.pressed)
            tip.pressedSinceEntered = true
    }
    onHoveredChanged: {
        if (!tip.hovered && !tip.menuOpen)
            tip.pressedSinceEntered = false
    }
    onMenuOpenChanged: {
        if (!tip.menuOpen && !tip.hovered)
            tip.pressedSinceEntered = false
    }
    onShownChanged: {
        if (tip.shown)
            tip.place()
    }
    onWantedChanged: {
        wait.stop()
        if (tip.wanted)
            wait.start()
        else
            tip.shown = false
    }

    SequentialAnimation {
        id: wait
        PauseAnimation { duration: tip.delay }
        PropertyAction {
            target: tip
            property: "shown"
            value: true
        }
    }

    // Puts the plate centred above the button, inside the window.
    function place() {
        const window = tip.control.Window.window
        if (!window)
            return
        plate.parent = window.contentItem
        const at = tip.control.mapToItem(plate.parent, 0, 0)
        const room = plate.parent.width - plate.width - 4
        plate.x = Math.max(4, Math.min(room, at.x + (tip.control.width - plate.width) / 2))
        const above = at.y - plate.height - 4
        plate.y = above >= 4 ? above : at.y + tip.control.height + 4
    }

    Rectangle {
        id: plate
        objectName: "hoverTip"
        // Above the popups' layer of the window.
        z: 1000002
        visible: tip.shown
        width: label.implicitWidth + 16
        height: label.implicitHeight + 8
        radius: 4
        color: AppTheme.tooltipBackground

        Label {
            id: label
            anchors.centerIn: parent
            text: tip.text
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.bodySmall
            color: "white"
        }
    }
}
