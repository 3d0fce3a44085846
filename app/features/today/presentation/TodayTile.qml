import QtQuick
import Tallowin

// One tile of the today page: a white card holding a coloured icon, the title, the subtitle and a
// chevron. A tap (or Enter or Space on the focused tile) reports `tapped`. Plain items (the kit's light
// row), as the tab's first frame shows up to seven of them.
LightTileRow {
    id: tile

    property string iconName
    property color iconColor: AppTheme.primary

    implicitHeight: Math.max(68, implicitContentHeight + 24)
    titleWeight: Font.DemiBold
    cornerRadius: 12

    background: CardSurface {
        anchors.fill: parent
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "black"
            opacity: tile.down ? 0.08 : (tile.hovered ? 0.03 : 0)
        }
    }

    leading: ColoredIconBox {
        icon: tile.iconName
        color: tile.iconColor
        boxSize: 40
        iconSize: 22
    }
    trailing: AppIcon {
        name: "chevron_right"
        size: 22
        color: AppTheme.iconMuted
    }
}
