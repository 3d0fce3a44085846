import QtQuick
import QtQuick.Controls
import Tallowin

// The floating "ask" button: a pill filled with a pink-to-cyan gradient, a soft pink shadow, a white
// sparkle and the label "詢問 Brain". Its press feedback keeps to the pill.
AbstractButton {
    id: fab

    implicitHeight: 48
    implicitWidth: row.implicitWidth + 40

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            anchors.leftMargin: 2
            anchors.rightMargin: 2
            radius: 24
            color: AppTheme.brainGlow
        }
        Rectangle {
            anchors.fill: parent
            radius: 24
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: AppTheme.brainStart }
                GradientStop { position: 1.0; color: AppTheme.brainEnd }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: "white"
            opacity: fab.down ? 0.25 : (fab.hovered ? 0.1 : 0)
        }
        FocusRing {
            shown: fab.visualFocus
            radius: 24
        }
    }

    Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "auto_awesome"
                size: 20
                color: "white"
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "詢問 Brain"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: AppTheme.bodyLarge
                font.weight: Font.Bold
            }
    }
}
