import QtQuick
import QtQuick.Dialogs
import Tallowin

// Shows the file picker the application asks for through FilePickerBridge and hands back the chosen
// files, or the cancel. One dialog at a time: a request that comes while it is open is cancelled at once,
// as is every request when no dialog could be shown (on Linux without a platform dialog, Qt's own needs
// the Qt.labs.folderlistmodel module), so no caller waits forever.
Item {
    id: host
    objectName: "filePickerHost"

    property int pendingRequest: 0

    function show(requestId, nameFilters, allowMultiple) {
        if (pendingRequest !== 0) {
            FilePickerBridge.cancel(requestId)
            return
        }
        pendingRequest = requestId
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

    FileDialog {
        id: dialog
        onAccepted: host.finish(dialog.selectedFiles)
        onRejected: host.finish([])
    }
}
