import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// One settings row: a coloured icon square, the title, then at the end the value text (grey, when
// given), a red dot (with `dot`) and a chevron. With `hasAction` a tap emits `tapped`; without it the row
// does not react.
// With `divider` a thin line follows, beginning under the title.
ItemDelegate {
    id: tile

    property string title
    property string iconName
    property color iconColor: AppTheme.primary
    property string value
    property bool dot: false
    property bool hasAction: false
    property bool divider: false

    signal tapped()

    hoverEnabled: hasAction
    down: hasAction && pressed
    implicitHeight: 56
    padding: 0
    leftPadding: 16
    rightPadding: 16

    onClicked: {
        if (tile.hasAction)
            tile.tapped()
    }

    background: Rectangle {
        color: tile.hasAction && tile.down ? AppTheme.shade : "transparent"
        Rectangle {
            visible: tile.divider
            height: 1
            color: AppTheme.divider
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 68
            anchors.rightMargin: 16
        }
    }

    contentItem: RowLayout {
        spacing: 0
        ColoredIconBox {
            icon: tile.iconName
            color: tile.iconColor
            boxSize: 36
            iconSize: 20
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            text: tile.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyLarge
            color: AppTheme.onSurface
        }
        Label {
            objectName: "tileValue"
            visible: tile.value.length > 0
            Layout.leftMargin: 8
            Layout.maximumWidth: tile.width * 0.4
            text: tile.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: AppTheme.bodyMedium
            color: AppTheme.textTertiary
        }
        Rectangle {
            objectName: "tileDot"
            visible: tile.dot
            Layout.leftMargin: 8
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: AppTheme.destructiveBright
        }
        AppIcon {
            Layout.leftMargin: 4
            name: "chevron_right"
            size: 20
            color: AppTheme.iconMuted
        }
    }
}
