import QtQuick
import QtQuick.Controls
import Tallowin

// A control of the recording screen's bar: an icon over a small caption. Disabled, its icon is grey and
// it does not react. Focused from the keyboard, it shows the kit's focus ring.
AbstractButton {
    id: button

    property string iconName
    property color iconColor: AppTheme.onSurface
    property string caption

    implicitWidth: Math.max(64, column.implicitWidth + 16)
    implicitHeight: column.implicitHeight + 8
    hoverEnabled: true
    Accessible.name: button.caption

    background: Rectangle {
        radius: 12
        color: button.down ? AppTheme.outlineVariant : (button.hovered ? AppTheme.surfacePressed : "transparent")
        FocusRing {
            shown: button.visualFocus
            radius: 12
        }
    }

    contentItem: Item {}

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 2
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: button.iconName
            size: 26
            color: button.enabled ? button.iconColor : AppTheme.iconDisabled
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.caption
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.labelMedium
            color: button.enabled ? AppTheme.textBody : AppTheme.iconDisabled
        }
    }
}
