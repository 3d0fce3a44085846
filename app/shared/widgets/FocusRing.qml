import QtQuick
import Tallowin

// The kit's keyboard-focus ring: a 2 px outline in the theme's primary colour, shown while `shown` (bound
// to its control's `visualFocus`: the focus came from the keyboard, Tab, Backtab or a shortcut, not from a
// click). Declared inside the control it covers the control; give it `anchors` and `radius` to follow
// another shape.
Rectangle {
    id: ring

    property bool shown: false

    objectName: "focusRing"
    anchors.fill: parent
    z: 1
    visible: ring.shown
    color: "transparent"
    border.width: 2
    border.color: AppTheme.primary
}
