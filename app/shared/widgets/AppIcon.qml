import QtQuick

// A Material icon by name, drawn with the icon font (filled, or outlined with `outlined`). Arrows and
// chevrons point the other way in a right-to-left layout.
Text {
    id: icon

    property string name
    property bool outlined: false
    property real size: 24

    readonly property var mirroredNames: ["chevron_right", "chevron_left", "arrow_back", "arrow_forward",
        "arrow_back_ios", "arrow_forward_ios", "navigate_next", "navigate_before", "keyboard_arrow_right",
        "keyboard_arrow_left", "first_page", "last_page", "send"]

    text: name
    textFormat: Text.PlainText
    font.family: outlined ? "Material Icons Outlined" : "Material Icons"
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    transform: Scale {
        origin.x: icon.width / 2
        xScale: icon.LayoutMirroring.enabled && icon.mirroredNames.indexOf(icon.name) >= 0 ? -1 : 1
    }
}
