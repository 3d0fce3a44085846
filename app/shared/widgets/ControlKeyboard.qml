import QtQuick
import QtQuick.Templates as T
import Tallowin

// The keyboard of the window's controls, declared once in the window's root: Enter, Return and Space
// press the focused button and click it once on the key's release, however long it is held (ButtonKeys),
// and the kit's FocusRing marks the Qt Quick Controls button, tool button, delegate, tab button, check
// box, switch or radio button that has the keyboard's focus (the style marks it with no more than a faint
// fill). One ring follows the focused control, drawn over its background when that is a rectangle (with
// its rounding), round around a tool button or a round button, else around the control. A round button's
// ring goes around the whole control, outside its filled circle: drawn on the circle's edge, it would
// vanish in a dark fill. The kit's own controls built on AbstractButton draw their own rings.
Item {
    id: keyboard

    readonly property T.Control control: {
        const item = keyboard.Window.activeFocusItem
        if (item instanceof T.Button || item instanceof T.ItemDelegate || item instanceof T.TabButton
                || item instanceof T.CheckBox || item instanceof T.Switch || item instanceof T.RadioButton)
            return item as T.Control
        return null
    }
    readonly property Rectangle plate: keyboard.control && !(keyboard.control instanceof T.RoundButton)
                                       ? keyboard.control.background as Rectangle : null
    readonly property Item ringHost: {
        if (keyboard.plate)
            return keyboard.plate
        if (keyboard.control)
            return keyboard.control
        return keyboard
    }

    ButtonKeys {}

    FocusRing {
        parent: keyboard.ringHost
        radius: keyboard.plate ? keyboard.plate.radius
                               : (keyboard.control instanceof T.ToolButton || keyboard.control instanceof T.RoundButton
                                  ? Math.min(width, height) / 2 : 0)
        shown: keyboard.control !== null && keyboard.control.visualFocus
    }
}
