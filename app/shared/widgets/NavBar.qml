pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The bottom navigation bar: one destination per entry of `destinations` ({ icon, label, objectName }).
// Unselected destinations show the outlined icon in grey; the selected one the filled icon, dark, on an
// indicator pill. A tap reports the destination's index; so do Enter and Space on a destination that Tab
// reached, whose pill then shows the kit's focus ring.
Rectangle {
    id: bar

    property var destinations: []
    property int currentIndex: 0

    signal destinationTapped(int index)

    implicitHeight: 68
    color: AppTheme.navBarBackground

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: AppTheme.divider
    }

    RowLayout {
        anchors.fill: parent
        anchors.topMargin: 1
        spacing: 0
        Repeater {
            model: bar.destinations
            AbstractButton {
                id: destination
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.currentIndex

                objectName: modelData.objectName
                Layout.fillWidth: true
                Layout.fillHeight: true
                Accessible.role: Accessible.PageTab
                Accessible.name: destination.modelData.label
                Accessible.selected: destination.selected
                onClicked: bar.destinationTapped(index)

                contentItem: Item {
                    Column {
                        anchors.centerIn: parent
                        spacing: 4
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 56
                            height: 30
                            radius: 15
                            color: destination.selected ? AppTheme.navBarIndicator
                                                        : (destination.down ? AppTheme.shade : "transparent")
                            FocusRing {
                                shown: destination.visualFocus
                                anchors.margins: -3
                                radius: 18
                            }
                            AppIcon {
                                anchors.centerIn: parent
                                name: destination.modelData.icon
                                outlined: !destination.selected
                                size: 24
                                color: destination.selected ? AppTheme.primary : AppTheme.navInactive
                            }
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: destination.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: AppTheme.labelMedium
                            font.weight: destination.selected ? Font.DemiBold : Font.Normal
                            color: destination.selected ? AppTheme.primary : AppTheme.navInactive
                        }
                    }
                }
            }
        }
    }
}
