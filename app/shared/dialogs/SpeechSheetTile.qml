import QtQuick
import Tallowin

// One choice of a speech settings sheet: a list row that Tab reaches and Enter or Space chooses, named
// for screen readers by its title (its subtitle as the description).
ListTileRow {
    id: tile

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: tile.title
    Accessible.description: tile.subtitle

    Keys.onReturnPressed: tile.clicked()
    Keys.onEnterPressed: tile.clicked()
}
