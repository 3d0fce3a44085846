import QtQuick
import Tallowin

// A square of `boxSize` with corners of radius 8, filled with `color`, holding a white icon.
Rectangle {
    id: box

    property string icon
    property real boxSize: 36
    property real iconSize: 20

    implicitWidth: boxSize
    implicitHeight: boxSize
    radius: 8

    AppIcon {
        anchors.centerIn: parent
        name: box.icon
        size: box.iconSize
        color: "white"
    }
}
