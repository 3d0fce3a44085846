import QtQuick
import QtQuick.Controls
import Tallowin

// The empty state of a page, centred: a circle of 120 with a light grey outline holding a grey icon, the
// title under it and the subtitle in lighter, smaller text.
Item {
    id: empty

    property string title
    property string subtitle
    property string icon

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(empty.width > 0 ? empty.width - 48 : 360, 420)
        spacing: 12

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            radius: 60
            color: "transparent"
            border.color: AppTheme.emptyStateOutline
            border.width: 1.5
            AppIcon {
                anchors.centerIn: parent
                name: empty.icon
                size: 48
                color: AppTheme.emptyStateContent
            }
        }
        Label {
            width: parent.width
            topPadding: 8
            text: empty.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.titleLarge
            font.weight: Font.DemiBold
            color: AppTheme.onSurface
        }
        Label {
            width: parent.width
            visible: empty.subtitle.length > 0
            text: empty.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.bodyMedium
            color: AppTheme.emptyStateContent
        }
    }
}
