import QtQuick
import QtQuick.Controls
import Tallowin

// The filled button of the theme: radius 14, bold label, coral unless `fillColor` says otherwise.
AbstractButton {
    id: button

    property color fillColor: AppTheme.filledButtonBackground

    implicitHeight: 44
    implicitWidth: Math.max(88, label.implicitWidth + 40)
    hoverEnabled: true

    background: Rectangle {
        radius: 14
        color: button.enabled ? button.fillColor : "#E5E7EB"
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "black"
            opacity: button.down ? 0.16 : (button.hovered ? 0.06 : 0)
        }
    }

    Label {
        id: label
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 15
        font.weight: AppTheme.buttonLabelWeight
        color: button.enabled ? AppTheme.filledButtonForeground : "#9CA3AF"
    }
}
