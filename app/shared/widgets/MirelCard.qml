import QtQuick.Controls
import Tallowin

// A white card with corners of radius 12 and a faint shadow; its `contentItem` sits `padding` (16 unless
// given) from every edge. A card of a long list draws a `CardSurface` and places its content itself.
Control {
    id: card

    padding: 16

    background: CardSurface {}
}
