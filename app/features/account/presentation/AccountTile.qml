import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// A row of the account page: a white rounded tile with a grey leading icon, the title, an optional
// subtitle (which may hold a line break), an optional dark trailing text and an optional tap action
// (`hasAction`, then `tapped`). Without a trailing text a tile with an action ends in a chevron; a tile
// without an action shows nothing there and does not react.
ItemDelegate {
    id: tile

    property string title
    property string subtitle
    property string trailing
    property string iconName
    property bool hasAction: false
    readonly property bool showsChevron: tile.hasAction && tile.trailing.length === 0

    signal tapped()

    activeFocusOnTab: tile.hasAction
    hoverEnabled: tile.hasAction
    down: tile.hasAction && tile.pressed
    Accessible.name: tile.title
    padding: 14
    leftPadding: 16
    rightPadding: 16
    implicitHeight: Math.max(56, implicitContentHeight + topPadding + bottomPadding)

    onClicked: {
        if (tile.hasAction)
            tile.tapped()
    }

    background: Rectangle {
        radius: 12
        color: "white"
        border.width: tile.visualFocus ? 2 : 0
        border.color: AppTheme.primary
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "black"
            opacity: tile.down ? 0.08 : (tile.hovered ? 0.03 : 0)
        }
    }

    contentItem: RowLayout {
        spacing: 14
        AppIcon {
            name: tile.iconName
            size: 22
            color: AppTheme.textSecondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "tileTitle"
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodyLarge
                color: AppTheme.onSurface
            }
            Label {
                objectName: "tileSubtitle"
                Layout.fillWidth: true
                visible: tile.subtitle.length > 0
                text: tile.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodySmall
                color: AppTheme.textSecondary
            }
        }
        Label {
            objectName: "tileTrailing"
            visible: tile.trailing.length > 0
            Layout.maximumWidth: tile.width * 0.4
            text: tile.trailing
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: AppTheme.bodyMedium
            font.weight: Font.Medium
            color: AppTheme.onSurface
        }
        AppIcon {
            objectName: "tileChevron"
            visible: tile.showsChevron
            name: "chevron_right"
            size: 20
            color: AppTheme.iconMuted
        }
    }
}
