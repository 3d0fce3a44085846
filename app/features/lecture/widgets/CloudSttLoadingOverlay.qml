import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The barrier over the whole window while a recording is transcribed in the cloud: black at 60 % over
// everything the router shows (pages, and the dialogs and sheets above them) with a white waiting card
// in the middle. It is a modal popup at the top of the overlay that cannot be closed: it takes every
// click and key until cloudSttBusyProvider turns false again.
Popup {
    id: barrier
    objectName: "cloudSttBarrier"

    CloudSttBarrierViewModel {
        id: viewModel
    }

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    // Above every dialog and sheet, so that none of them takes a click, a key or Escape meanwhile.
    z: 10000
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.NoAutoClose
    ClosingGuard.active: true
    padding: 0
    visible: viewModel.busy

    enter: null
    exit: null

    // A dialog that opens while the barrier is shown takes the keyboard focus as it opens; the barrier
    // takes it back, so that no key (Escape included) reaches anything beneath.
    property var focusWindow: null

    function keepFocus() {
        if (barrier.visible && !keyCatcher.activeFocus)
            keyCatcher.forceActiveFocus()
    }

    function followFocus(follow) {
        if (barrier.focusWindow !== null) {
            barrier.focusWindow.activeFocusItemChanged.disconnect(barrier.keepFocus)
            barrier.focusWindow = null
        }
        if (follow && keyCatcher.Window.window) {
            barrier.focusWindow = keyCatcher.Window.window
            barrier.focusWindow.activeFocusItemChanged.connect(barrier.keepFocus)
        }
    }

    onVisibleChanged: {
        barrier.followFocus(barrier.visible)
        barrier.keepFocus()
    }
    Component.onDestruction: barrier.followFocus(false)

    background: Rectangle { color: AppTheme.scrimStrong }

    // Keys stop here: nothing beneath reacts to them while the barrier is shown.
    Item {
        id: keyCatcher
        anchors.fill: parent
        focus: true
        Keys.onPressed: event => event.accepted = true
        Keys.onReleased: event => event.accepted = true

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            height: card.implicitHeight + 48
            radius: 18
            color: "white"

            Column {
                id: card
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: 24
                spacing: 12
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    implicitWidth: 36
                    implicitHeight: 36
                    padding: 0
                    running: barrier.visible
                    Material.accent: AppTheme.primary
                }
                Label {
                    width: parent.width
                    text: L10n.t.cloudTranscribing
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.titleSmall
                    font.weight: Font.Bold
                    color: AppTheme.onSurface
                }
                Label {
                    width: parent.width
                    text: L10n.t.pleaseWaitMinutes
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.bodySmall
                    color: AppTheme.textTertiary
                }
            }
        }
    }
}
