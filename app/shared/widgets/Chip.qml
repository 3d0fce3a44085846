import QtQuick
import QtQuick.Controls
import Tallowin

// A chip. "choice": checkable, filled navy when checked. "action": a one-tap chip with an optional icon.
// "config": shows a setting and opens it; disabled, it is greyed out and does not react.
AbstractButton {
    id: chip

    property string kind: "action"
    property string iconName

    checkable: kind === "choice"
    implicitHeight: 32
    implicitWidth: content.implicitWidth + 24
    hoverEnabled: true

    readonly property color foregroundColor: !enabled ? AppTheme.textHint
                                              : (checked ? AppTheme.onPrimary : AppTheme.onSurface)

    background: Rectangle {
        radius: 16
        color: !chip.enabled ? AppTheme.chipDisabledBackground
                             : chip.checked ? AppTheme.primary
                                            : chip.down ? AppTheme.outlineVariant : "white"
        border.width: chip.checked ? 0 : 1
        border.color: chip.enabled ? AppTheme.outline : AppTheme.outlineVariant
        FocusRing {
            shown: chip.visualFocus
            radius: 16
        }
    }

    Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.iconName.length > 0 || (chip.kind === "choice" && chip.checked)
                name: chip.kind === "choice" && chip.checked ? "check" : chip.iconName
                size: 18
                color: chip.foregroundColor
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.bodySmall
                font.weight: Font.Medium
                color: chip.foregroundColor
            }
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.kind === "config"
                name: "arrow_drop_down"
                size: 18
                color: chip.foregroundColor
            }
    }
}
