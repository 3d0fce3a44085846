import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The snack bar of the window: one at a time, a new one replacing the one shown. A timed snack goes after
// its time, which stands still while the pointer rests on the bar (on its way to the action); one without
// a time stays until its action is tapped or another replaces it; the port may take one away (it no
// longer holds, or its page is now shown). Snacks asked for by the screen ports arrive through ScreenHost. The host fills the window; the bar stands above the
// bottom edge of the page's content (`bottomInset`: the height of a footer such as the navigation bar),
// centred, and shows its whole text, wrapped. When it would cover the control that has the keyboard's
// focus (the button just pressed, the field where Enter was pressed) or a control beside it, it stands
// above that control's row instead, or below it when there is no room above.
Item {
    id: host
    objectName: "snackHost"

    property int snackId: 0
    property string text
    property string actionLabel
    property bool error: false
    property bool shown: false
    // Room kept free at the bottom of the host.
    property real bottomInset: 0

    // The row the bar keeps clear of, in the host's coordinates (none when top == bottom).
    property real avoidTop: 0
    property real avoidBottom: 0

    readonly property real margin: 16
    readonly property real gap: 8

    z: 1000

    // Shows a snack; `durationMs` 0 keeps it until its action or the next snack.
    function show(id, text, durationMs, error, actionLabel) {
        host.snackId = id
        host.text = text
        host.error = error
        host.actionLabel = actionLabel
        host.keepClearOfFocus()
        host.shown = true
        life.stop()
        if (durationMs > 0) {
            life.duration = durationMs
            life.start()
            // A snack that replaces another under the resting pointer keeps its hold.
            if (barHover.hovered)
                life.pause()
        }
    }

    function dismiss() {
        life.stop()
        host.shown = false
    }

    function fromScreenHost(id, snack) {
        host.show(id, snack.text, snack.durationMs, snack.error, snack.actionLabel)
    }

    // Takes the row of the item with the keyboard's focus as the place to keep clear; a large item (a page,
    // a list) is not a control and is not avoided.
    function keepClearOfFocus() {
        host.avoidTop = 0
        host.avoidBottom = 0
        const window = host.Window.window
        const item = window ? window.activeFocusItem : null
        if (!item || !item.visible || item.height <= 0 || item.height > host.height / 3)
            return
        const place = item.mapToItem(host, 0, 0, item.width, item.height)
        host.avoidTop = place.y
        host.avoidBottom = place.y + place.height
    }

    // A snack taken away by the port (a notice that no longer holds, a page it pointed to now shown).
    function dismissFromScreenHost(id) {
        if (id === host.snackId)
            host.dismiss()
    }

    Component.onCompleted: {
        ScreenHost.snackRequested.connect(host.fromScreenHost)
        ScreenHost.snackDismissRequested.connect(host.dismissFromScreenHost)
    }
    Component.onDestruction: {
        ScreenHost.snackRequested.disconnect(host.fromScreenHost)
        ScreenHost.snackDismissRequested.disconnect(host.dismissFromScreenHost)
    }

    // The time a timed snack stays (an animation pause: QtQml's Timer has no type description here).
    PauseAnimation {
        id: life
        onFinished: host.shown = false
    }


    Rectangle {
        id: bar
        objectName: "snackBar"

        // Where the bar rests, and whether it would cover the row to keep clear there.
        readonly property real restingY: host.height - host.bottomInset - host.margin - height
        readonly property bool coversFocus: host.avoidBottom > host.avoidTop
                                            && restingY < host.avoidBottom + host.gap
                                            && restingY + height > host.avoidTop - host.gap
        readonly property real aboveFocusY: host.avoidTop - host.gap - height
        readonly property real widest: Math.max(0, Math.min(host.width - 2 * host.margin, 672))
        readonly property real actionRoom: action.visible ? action.implicitWidth + 8 : 0

        visible: host.shown
        opacity: host.shown ? 1 : 0
        x: (host.width - width) / 2
        y: !coversFocus ? restingY : (aboveFocusY >= host.margin ? aboveFocusY : host.avoidBottom + host.gap)
        width: Math.max(Math.min(344, widest), Math.min(widest, label.implicitWidth + 16 + 8 + actionRoom + 8))
        height: Math.max(48, label.height + 28)
        radius: 8
        color: host.error ? AppTheme.snackErrorBackground : AppTheme.snackBackground

        // The pointer resting on the bar holds its time.
        HoverHandler {
            id: barHover
            onHoveredChanged: {
                if (!life.running)
                    return
                if (barHover.hovered)
                    life.pause()
                else
                    life.resume()
            }
        }

        Label {
            id: label
            objectName: "snackText"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, bar.width - 16 - 8 - bar.actionRoom - 8)
            text: host.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: AppTheme.bodyMedium
        }
        Button {
            id: action
            objectName: "snackAction"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: host.actionLabel.length > 0
            flat: true
            // Labels read as written (Material would print them in capitals).
            font.capitalization: Font.MixedCase
            text: host.actionLabel
            Material.foreground: host.error ? "white" : AppTheme.snackAction
            // The bar goes first: an action may show the next snack at once (a confirmation of what it
            // did), which stays.
            onClicked: {
                const id = host.snackId
                host.dismiss()
                ScreenHost.tapSnackAction(id)
            }
        }
    }
}
