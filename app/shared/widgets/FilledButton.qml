pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The filled button of the theme: radius 14, bold label, coral unless `fillColor` says otherwise. An
// `iconName` puts a Material icon before the label; `busy` shows a small spinner in its place.
AbstractButton {
    id: button

    property color fillColor: AppTheme.filledButtonBackground
    property string iconName
    property bool busy: false

    readonly property color foregroundColor: button.enabled ? AppTheme.filledButtonForeground : AppTheme.textHint

    implicitHeight: 44
    implicitWidth: Math.max(88, content.implicitWidth + 40)
    hoverEnabled: true
    Accessible.name: button.text

    background: Rectangle {
        radius: 14
        color: button.enabled ? button.fillColor : AppTheme.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "black"
            opacity: button.down ? 0.16 : (button.hovered ? 0.06 : 0)
        }
        FocusRing {
            shown: button.visualFocus
            radius: 14
        }
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8
        // Built only while busy: a list of cards each with a button would otherwise build a spinner per
        // card that never turns.
        Repeater {
            model: button.busy ? 1 : 0
            BusyIndicator {
                objectName: "filledButtonSpinner"
                // Placed by the row it sits in, not anchored to its parent, which is gone while the
                // spinner is taken down.
                y: (content.height - height) / 2
                running: true
                implicitWidth: 18
                implicitHeight: 18
                padding: 0
                Material.accent: button.foregroundColor
            }
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !button.busy && button.iconName.length > 0
            name: button.iconName
            size: 20
            color: button.foregroundColor
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: AppTheme.bodyLarge
            font.weight: AppTheme.buttonLabelWeight
            color: button.foregroundColor
        }
    }
}
