import QtQuick
import Tallowin

// The centre of a knowledge map: a hub icon and the root's title, white on a gradient from dark blue to
// teal.
Rectangle {
    id: card

    property string title

    implicitHeight: Math.max(72, row.implicitHeight + 32)
    radius: 18
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: AppTheme.knowledgeCentreTop }
        GradientStop { position: 1; color: AppTheme.knowledgeCentreBottom }
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 14
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "hub"
            size: 28
            color: "white"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 28 - row.spacing
            text: L10n.displayText(card.title)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.headlineSmall
            font.weight: Font.Bold
            color: "white"
        }
    }
}
