import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The outlined button of the theme: the filled button's shape (radius 14, bold label) with a thin
// stroke and no fill. `strokeColor` and `labelColor` make the red variant (both AppTheme.error); an
// `iconName` puts a Material icon before the label; `busy` shows a small spinner in its place.
AbstractButton {
    id: button

    property color strokeColor: AppTheme.outline
    property color labelColor: AppTheme.onSurface
    property string iconName
    property bool busy: false

    readonly property color foregroundColor: button.enabled ? button.labelColor : AppTheme.textHint

    implicitHeight: 44
    implicitWidth: Math.max(88, content.implicitWidth + 40)
    hoverEnabled: true
    Accessible.name: button.text

    background: Rectangle {
        radius: 14
        color: "transparent"
        border.width: 1
        border.color: button.enabled ? button.strokeColor : AppTheme.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: button.labelColor
            opacity: button.down ? 0.12 : (button.hovered ? 0.05 : 0)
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
        BusyIndicator {
            objectName: "outlinedButtonSpinner"
            anchors.verticalCenter: parent.verticalCenter
            visible: button.busy
            running: button.busy
            implicitWidth: 18
            implicitHeight: 18
            padding: 0
            Material.accent: button.foregroundColor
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
