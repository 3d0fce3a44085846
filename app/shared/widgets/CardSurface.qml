import QtQuick
import Tallowin

// The face of the kit's cards: white with corners of radius 12, a faint outline and a faint shadow 2 px
// below. Plain items, for the background of a `MirelCard` and for the light cards of long lists, which
// place their content on it themselves. A card that answers the pointer or the keyboard tints its face
// (`color`) and strengthens its outline (`outlineColor`, `outlineWidth`).
Item {
    id: surface

    property color color: AppTheme.cardBackground
    property color outlineColor: AppTheme.cardOutline
    property int outlineWidth: 1

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 12
        color: AppTheme.shade
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: surface.color
        border.width: surface.outlineWidth
        border.color: surface.outlineColor
    }
}
