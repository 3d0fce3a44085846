import QtQuick
import QtQuick.Controls
import Tallowin

// A white card with corners of radius 12 and a faint shadow; its `contentItem` sits `padding` (16 unless
// given) from every edge.
Control {
    id: card

    padding: 16

    background: Item {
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
            color: AppTheme.cardBackground
            border.color: AppTheme.cardOutline
        }
    }
}
