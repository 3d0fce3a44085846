import QtQuick
import QtQuick.Controls
import Tallowin

// A modal sheet from the bottom of the window: white, top corners of radius 16, a drag handle, as high
// as its content (or `heightFraction` of the window). A non-dismissible sheet ignores Escape and taps
// outside; it closes only through its own content.
Popup {
    id: sheet

    property bool dismissible: true
    property real heightFraction: 0

    parent: Overlay.overlay
    modal: true
    ClosingGuard.active: true
    // Takes the keyboard when it opens (also in a window that is not active yet): Tab moves through its
    // content and Escape closes a dismissible one.
    focus: true
    onOpened: sheet.forceActiveFocus()
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    width: parent ? Math.min(parent.width, 640) : 640
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: {
        const room = parent ? parent.height - 48 : 600
        if (heightFraction > 0 && parent)
            return Math.min(parent.height * heightFraction, room)
        return Math.min(implicitHeight, room)
    }
    topPadding: 28
    bottomPadding: 16
    leftPadding: 0
    rightPadding: 0

    Overlay.modal: Rectangle { color: AppTheme.scrim }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 180 }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "white"
        }
        // Square bottom corners: only the top ones are round.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 16
            color: "white"
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 36
            height: 4
            radius: 2
            color: AppTheme.outline
        }
    }
}
