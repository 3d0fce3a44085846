pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// Shows the dialogs and sheets that the screen ports ask for (through ScreenHost) and gives each answer
// back: confirmations, text input, messages, a screen's own sheets and dialogs (a QML file of the
// module with `arguments` and a `finished(value)` signal) and busy dialogs that their flow closes.
Item {
    id: host
    objectName: "dialogHost"

    property var open: ({})

    function answer(id, value) {
        delete host.open[id]
        ScreenHost.answerDialog(id, value)
    }

    function show(id, kind, request) {
        // What had the keyboard when the popup was asked for (a row that opens a picker, a button), and
        // whether its focus ring showed: the focus goes back there when the popup closes.
        const giver = host.Window.activeFocusItem
        const control = giver as Control
        const ring = giver !== null && (control ? control.visualFocus : giver.KeyboardFocus.visual)
        let popup = null
        if (kind === "confirm") {
            popup = confirmComponent.createObject(host, {
                title: request.title, body: request.body, cancelLabel: request.cancelLabel,
                confirmLabel: request.confirmLabel, dismissible: request.dismissible,
                destructive: request.destructive })
        } else if (kind === "textInput") {
            popup = textComponent.createObject(host, {
                title: request.title, label: request.label, hint: request.hint, initialText: request.initialText,
                cancelLabel: request.cancelLabel, confirmLabel: request.confirmLabel,
                emptyError: request.emptyError, maxLength: request.maxLength, minLines: request.minLines,
                maxLines: request.maxLines, allowBlank: request.allowBlank })
        } else if (kind === "message") {
            popup = messageComponent.createObject(host, {
                title: request.title, body: request.body, buttonLabel: request.buttonLabel })
        } else if (kind === "sheet") {
            popup = sheetComponent.createObject(host, {
                source: "qrc:/Tallowin/" + request.name, viewArguments: request.arguments,
                dismissible: request.dismissible, heightFraction: request.heightFraction })
        } else if (kind === "dialog") {
            popup = namedDialogComponent.createObject(host, {
                source: "qrc:/Tallowin/" + request.name, viewArguments: request.arguments,
                dismissible: request.dismissible })
        } else if (kind === "busy") {
            popup = busyComponent.createObject(host, { text: request.text })
        }
        if (popup === null) {
            ScreenHost.answerDialog(id, undefined)
            return
        }
        host.open[id] = popup
        popup.answered.connect(value => host.answer(id, value))
        popup.closed.connect(() => {
            if (host) {
                host.giveFocusBack(popup, giver, ring)
                host.release(popup)
            }
        })
        popup.open()
    }

    // Gives the keyboard back to `giver` once `popup` has closed, as a desktop does: Return then acts on
    // it again and Tab goes on from it. Not when the answer moved the focus elsewhere (a flow that went
    // on to another control), nor to an item that went or can no longer take it.
    function giveFocusBack(popup, giver, ring) {
        if (!giver || !giver.visible || !giver.enabled || giver.activeFocus)
            return
        const now = host.Window.activeFocusItem
        let gone = now === null
        // Still inside the closed popup, or on a focus scope that holds the giver.
        for (let item = now; item && !gone; item = item.parent)
            gone = item === popup.contentItem
        for (let item = giver.parent; item && !gone; item = item.parent)
            gone = item === now
        if (gone)
            giver.forceActiveFocus(ring ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }

    // Destroyed one turn after it closed, when its own close handlers are done.
    function release(popup) {
        Qt.callLater(popup.destroy)
    }

    function close(id) {
        const popup = host.open[id]
        if (popup)
            popup.close()
    }

    Component.onCompleted: {
        ScreenHost.dialogRequested.connect(host.show)
        ScreenHost.dialogCloseRequested.connect(host.close)
    }
    // A popup still open when the host goes (the root view is rebuilt) goes with it without closing:
    // its asker is answered with nothing here, so the flow that waits for it ends.
    Component.onDestruction: {
        ScreenHost.dialogRequested.disconnect(host.show)
        ScreenHost.dialogCloseRequested.disconnect(host.close)
        const left = Object.keys(host.open)
        host.open = ({})
        for (const id of left)
            ScreenHost.answerDialog(Number(id), undefined)
    }

    Component { id: confirmComponent; ConfirmDialog {} }
    Component { id: textComponent; TextInputDialog {} }
    Component { id: messageComponent; MessageDialog {} }

    Component {
        id: sheetComponent
        BottomSheet {
            id: sheet
            property url source
            property var viewArguments: ({})
            property bool hasAnswered: false
            signal answered(var value)
            implicitHeight: loader.implicitHeight + topPadding + bottomPadding
            onClosed: {
                if (!sheet.hasAnswered) {
                    sheet.hasAnswered = true
                    sheet.answered(undefined)
                }
            }
            Loader {
                id: loader
                // The sheet's content spans the sheet's width, and its height when the sheet's height is
                // a share of the window's.
                width: sheet.availableWidth
                height: sheet.heightFraction > 0 ? sheet.availableHeight : implicitHeight
                focus: true
                source: sheet.source
                onLoaded: {
                    loader.item.arguments = sheet.viewArguments
                    loader.item.finished.connect(value => {
                        sheet.hasAnswered = true
                        sheet.answered(value)
                        sheet.close()
                    })
                }
            }
        }
    }

    Component {
        id: namedDialogComponent
        Dialog {
            id: dialog
            property url source
            property var viewArguments: ({})
            property bool dismissible: true
            property bool hasAnswered: false
            signal answered(var value)
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
            ClosingGuard.active: true
            background: Rectangle { radius: 18; color: "white" }
            // The view takes the keyboard once the dialog is open (a FocusScope passes it on to the
            // control it marks with `focus: true`).
            onOpened: {
                const view = dialogLoader.item as Item
                if (view)
                    view.forceActiveFocus()
            }
            onClosed: {
                if (!dialog.hasAnswered) {
                    dialog.hasAnswered = true
                    dialog.answered(undefined)
                }
            }
            Loader {
                id: dialogLoader
                source: dialog.source
                onLoaded: {
                    dialogLoader.item.arguments = dialog.viewArguments
                    dialogLoader.item.finished.connect(value => {
                        dialog.hasAnswered = true
                        dialog.answered(value)
                        dialog.close()
                    })
                }
            }
        }
    }

    Component {
        id: busyComponent
        Popup {
            id: busy
            property string text
            signal answered(var value)
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            closePolicy: Popup.NoAutoClose
            padding: 24
            ClosingGuard.active: true
            onClosed: busy.answered(undefined)
            background: Rectangle { radius: 18; color: "white" }
            contentItem: Row {
                spacing: 16
                BusyIndicator { anchors.verticalCenter: parent.verticalCenter; running: true }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: busy.text
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.bodyLarge
                }
            }
        }
    }
}
