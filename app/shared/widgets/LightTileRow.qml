import QtQuick
import Tallowin

// The kit's list row, of plain items rather than a control: a control's ripple, labels and row layout
// cost about a millisecond a row, which the rows a tab shows on its first frame and the rows of long
// lists cannot spare. An optional leading item, the title and an optional subtitle, an optional trailing
// item; a control or a kit button placed there (a check box, a menu button) takes its own clicks, which
// do not tap the row. `tapped` and `longPressed` report the row's gestures (a press gives it the focus, as
// a button's does); from the keyboard, Tab reaches the row (its focus ring then follows `cornerRadius`),
// Enter, Return or Space taps it on release (the window's ButtonKeys) and the menu key (or Shift+F10)
// long-presses it. Screen readers read it as a button named by
// its title, its subtitle as the description. The pointer over the row, a press and the keyboard's focus
// tint it; a row with a `background` of its own (anchored to fill the row) draws that instead, reading
// `hovered` and `down`.
Item {
    id: row

    property string title
    property string subtitle
    property int titleWeight: Font.Normal
    // The rounding of the row's corners, which its focus ring and tint follow.
    property real cornerRadius: 0
    property real leftPadding: 16
    property real rightPadding: 16
    // As a control's, the paddings keep their sides when the layout is mirrored: the row's start (its
    // right side then) takes `rightPadding`.
    readonly property real startPadding: row.LayoutMirroring.enabled ? row.rightPadding : row.leftPadding
    readonly property real endPadding: row.LayoutMirroring.enabled ? row.leftPadding : row.rightPadding
    property bool hoverEnabled: true
    // Items placed at the start and the end of the row and under it (declared inline, so they keep
    // their own context); the background fills the row.
    property Item leading: null
    property Item trailing: null
    property Item background: null

    readonly property bool hovered: hover.hovered
    readonly property bool down: tap.pressed || row.ButtonKeys.down
    readonly property bool visualFocus: row.KeyboardFocus.visual
    readonly property real implicitContentHeight: Math.max(leadingBox.implicitHeight, texts.implicitHeight,
                                                           trailingBox.implicitHeight)
    // Set by a long press, so that its release is no tap.
    property bool longPressSeen: false

    signal tapped()
    signal longPressed()

    implicitHeight: Math.max(56, row.implicitContentHeight + 20)
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.description: row.subtitle
    Accessible.focusable: true
    Accessible.onPressAction: row.tapped()
    ButtonKeys.onClicked: row.tapped()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            row.longPressed()
        }
    }

    HoverHandler {
        id: hover
        enabled: row.hoverEnabled
    }
    TapHandler {
        id: tap
        // A button's policy: the press is the row's alone, so a handler beneath it never taps too, and a
        // release outside the row is no tap.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onPressedChanged: {
            if (tap.pressed) {
                row.longPressSeen = false
                row.KeyboardFocus.takeFromPointer()
            }
        }
        onTapped: if (!row.longPressSeen) row.tapped()
        onLongPressed: {
            row.longPressSeen = true
            row.longPressed()
        }
    }

    Item {
        anchors.fill: parent
        children: row.background ? [row.background] : []
    }
    Rectangle {
        anchors.fill: parent
        visible: row.background === null && (row.down || row.hovered || row.visualFocus)
        radius: row.cornerRadius
        color: AppTheme.rowTint
    }
    FocusRing {
        shown: row.visualFocus
        radius: row.cornerRadius
    }

    Item {
        id: leadingBox
        anchors.left: parent.left
        anchors.leftMargin: row.startPadding
        // Centred on whole pixels, as a row layout places its items, so that the text stays sharp.
        y: Math.round((row.height - leadingBox.height) / 2)
        visible: row.leading !== null
        implicitWidth: row.leading ? row.leading.implicitWidth : 0
        implicitHeight: row.leading ? row.leading.implicitHeight : 0
        width: leadingBox.implicitWidth
        height: leadingBox.implicitHeight
        children: row.leading ? [row.leading] : []
    }
    Column {
        id: texts
        anchors.left: leadingBox.visible ? leadingBox.right : parent.left
        anchors.leftMargin: leadingBox.visible ? 16 : row.startPadding
        anchors.right: trailingBox.visible ? trailingBox.left : parent.right
        anchors.rightMargin: trailingBox.visible ? 16 : row.endPadding
        y: Math.round((row.height - texts.height) / 2)
        spacing: 2
        Text {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyLarge
            font.weight: row.titleWeight
            color: AppTheme.onSurface
        }
        Text {
            width: parent.width
            visible: row.subtitle.length > 0
            text: row.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodySmall
            color: AppTheme.textSecondary
        }
    }
    Item {
        id: trailingBox
        anchors.right: parent.right
        anchors.rightMargin: row.endPadding
        y: Math.round((row.height - trailingBox.height) / 2)
        visible: row.trailing !== null
        implicitWidth: row.trailing ? row.trailing.implicitWidth : 0
        implicitHeight: row.trailing ? row.trailing.implicitHeight : 0
        width: trailingBox.implicitWidth
        height: trailingBox.implicitHeight
        children: row.trailing ? [row.trailing] : []
    }
}
