import QtQuick
import Tallowin

// The look and keys of `FilledButton` in plain items, for a button on each card of a list: radius 14, a
// bold label after an optional Material icon (`iconName`), coral unless `fillColor` says otherwise,
// greyed out while disabled. A tap, or Enter, Return or Space on release (the window's ButtonKeys),
// reports `clicked`; a press gives it the
// focus, as a button's does, and the keyboard's focus draws the focus ring. Screen readers read it as a
// button named by its text.
Item {
    id: button

    property string text
    property string iconName
    property color fillColor: AppTheme.filledButtonBackground

    readonly property bool hovered: hover.hovered
    readonly property bool down: tap.pressed || button.ButtonKeys.down
    readonly property bool visualFocus: button.KeyboardFocus.visual
    readonly property color foregroundColor: button.enabled ? AppTheme.filledButtonForeground : AppTheme.textHint

    signal clicked()

    implicitHeight: 44
    implicitWidth: Math.max(88, content.implicitWidth + 40)
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: button.text
    Accessible.focusable: true
    Accessible.onPressAction: button.clicked()
    ButtonKeys.onClicked: button.clicked()

    HoverHandler {
        id: hover
    }
    TapHandler {
        id: tap
        // A button's policy: the press is the button's alone (a row holding it does not tap too).
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onPressedChanged: if (tap.pressed) button.KeyboardFocus.takeFromPointer()
        onTapped: button.clicked()
    }

    Rectangle {
        anchors.fill: parent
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
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.iconName.length > 0
            name: button.iconName
            size: 20
            color: button.foregroundColor
        }
        Text {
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
