import QtQuick
import QtQuick.Dialogs
import Tallowin

// Shows the file picker the application asks for through FilePickerBridge and hands back the chosen
// files, or the cancel. Qt Quick's FileDialog is the desktop's own dialog where the platform theme offers
// one (GTK's on a GTK-based desktop, the desktop portal's with the portal theme) and Qt Quick's own dialog
// otherwise; that one opens in the home folder. The type filter carries a name before its patterns
// ("Audio files (*.wav …)"), the only form from which Qt's dialogs take the patterns. One dialog at a time: a request that comes while it is open is cancelled at once,
// as is every request when no dialog can be built here (Qt Quick's own dialog needs the
// Qt.labs.folderlistmodel module, and Qt 6.4 crashes opening one without it) or the dialog does not
// show, so no caller waits forever.
Item {
    id: host
    objectName: "filePickerHost"

    property int pendingRequest: 0

    function show(requestId, nameFilters, allowMultiple) {
        const dialog = dialogLoader.item as FileDialog
        if (pendingRequest !== 0 || !dialog) {
            FilePickerBridge.cancel(requestId)
            return
        }
        pendingRequest = requestId
        // Qt Quick's own dialog draws its current row in a light tint of the palette's highlight with the
        // palette's highlighted text, white by default and unreadable there: the window's palette gives it
        // the theme's dark text on a coral tint.
        const window = host.Window.window
        if (window) {
            window.palette.highlight = AppTheme.secondary
            window.palette.highlightedText = AppTheme.onSurface
        }
        dialog.nameFilters = nameFilters
        dialog.fileMode = allowMultiple ? FileDialog.OpenFiles : FileDialog.OpenFile
        dialog.open()
        if (!dialog.visible)
            finish([])
    }

    function finish(files) {
        const requestId = pendingRequest
        pendingRequest = 0
        if (files.length > 0)
            FilePickerBridge.choose(requestId, files)
        else
            FilePickerBridge.cancel(requestId)
    }

    // A direct connection, as in RouterView: qmllint on Debian's Qt 6.4 does not know `Connections`.
    Component.onCompleted: FilePickerBridge.openRequested.connect(host.show)
    Component.onDestruction: {
        FilePickerBridge.openRequested.disconnect(host.show)
        if (pendingRequest !== 0)
            finish([])
    }

    Loader {
        id: dialogLoader
        active: FilePickerBridge.dialogAvailable
        sourceComponent: FileDialog {
            objectName: "filePickerDialog"
            // The first time in the home folder; later where the user was last.
            currentFolder: FilePickerBridge.homeFolder
        }
        onLoaded: {
            const dialog = item as FileDialog
            // The dialog's window is named: the host is built before the root view enters its window, and
            // a dialog that finds no window of its own stays hidden when opened.
            dialog.parentWindow = Qt.binding(() => host.Window.window)
            dialog.accepted.connect(() => host.finish(dialog.selectedFiles))
            dialog.rejected.connect(() => host.finish([]))
        }
    }
}
