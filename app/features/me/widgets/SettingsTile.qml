import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// One settings row of the Me tab: a grey icon at the start, the title, and at the end the value in grey
// (when given) and a chevron, on a white surface. A tap anywhere, Enter or Space runs `tapped`.
LightTileRow {
    id: tile

    property string iconName
    property string value

    Accessible.role: Accessible.Button
    Accessible.name: tile.value.length > 0 ? tile.title + ": " + tile.value : tile.title

    background: Rectangle {
        anchors.fill: parent
        color: tile.down ? AppTheme.surfacePressed : "white"
    }

    leading: AppIcon {
        name: tile.iconName
        size: 22
        color: AppTheme.textSecondary
    }
    trailing: RowLayout {
        spacing: 4
        Label {
            objectName: tile.objectName + "Value"
            visible: tile.value.length > 0
            Layout.maximumWidth: tile.width * 0.4
            text: tile.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: AppTheme.bodyMedium
            color: AppTheme.textSecondary
        }
        AppIcon {
            name: "chevron_right"
            size: 20
            color: AppTheme.textHint
        }
    }
}
