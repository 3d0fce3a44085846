import QtQuick
import QtQuick.Controls
import Tallowin

// An extended floating action button: a coral pill with an icon and a label, raised by a soft shadow.
// Tab reaches it (with the kit's focus ring); Enter or Space presses it.
AbstractButton {
    id: fab

    property string iconName

    implicitHeight: 56
    implicitWidth: row.implicitWidth + 40
    hoverEnabled: true
    Accessible.name: fab.text

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -3
            radius: 18
            color: AppTheme.fabShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: AppTheme.secondary
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: "black"
            opacity: fab.down ? 0.16 : (fab.hovered ? 0.06 : 0)
        }
        FocusRing {
            shown: fab.visualFocus
            anchors.margins: -3
            radius: 21
        }
    }

    Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: fab.iconName.length > 0
                name: fab.iconName
                size: 22
                color: "white"
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: fab.text
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: AppTheme.bodyLarge
                font.weight: Font.Bold
            }
    }
}
