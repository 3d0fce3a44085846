import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The snack bar of the window: one at a time at the bottom, a new one replacing the one shown. A timed
// snack goes after its time; one without a time stays until its action is tapped or another replaces it.
// Snacks asked for by the screen ports arrive through ScreenHost. Placed by its parent along the bottom.
Item {
    id: host
    objectName: "snackHost"

    property int snackId: 0
    property string text
    property string actionLabel
    property bool error: false
    property bool shown: false

    height: bar.height
    z: 1000

    // Shows a snack; `durationMs` 0 keeps it until its action or the next snack.
    function show(id, text, durationMs, error, actionLabel) {
        host.snackId = id
        host.text = text
        host.error = error
        host.actionLabel = actionLabel
        host.shown = true
        life.stop()
        if (durationMs > 0) {
            life.duration = durationMs
            life.start()
        }
    }

    function dismiss() {
        life.stop()
        host.shown = false
    }

    function fromScreenHost(id, snack) {
        host.show(id, snack.text, snack.durationMs, snack.error, snack.actionLabel)
    }

    Component.onCompleted: ScreenHost.snackRequested.connect(host.fromScreenHost)
    Component.onDestruction: ScreenHost.snackRequested.disconnect(host.fromScreenHost)

    // The time a timed snack stays (an animation pause: QtQml's Timer has no type description here).
    PauseAnimation {
        id: life
        onFinished: host.shown = false
    }

    Rectangle {
        id: bar
        objectName: "snackBar"
        visible: host.shown
        opacity: host.shown ? 1 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(host.width - 32, Math.max(344, row.implicitWidth + 32))
        height: Math.max(48, label.implicitHeight + 28)
        radius: 8
        color: host.error ? "#C62828" : "#323232"

        Row {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8
            Label {
                id: label
                objectName: "snackText"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - (action.visible ? action.width + row.spacing : 0) - 8
                text: host.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 14
            }
            Button {
                id: action
                objectName: "snackAction"
                anchors.verticalCenter: parent.verticalCenter
                visible: host.actionLabel.length > 0
                flat: true
                // Labels read as written (Material would print them in capitals).
                font.capitalization: Font.MixedCase
                text: host.actionLabel
                Material.foreground: host.error ? "white" : "#FFB4A6"
                onClicked: {
                    ScreenHost.tapSnackAction(host.snackId)
                    host.dismiss()
                }
            }
        }
    }
}
