import QtQuick
import QtQuick.Controls
import Tallowin

// What a page shows for a value a provider loads: a centred progress indicator while `loading`, the
// text `loadFailed` with the error when `error` is set, otherwise its content.
Item {
    id: view

    property bool loading: false
    property string error
    default property alias content: contentHolder.data

    Item {
        id: contentHolder
        anchors.fill: parent
        visible: !view.loading && view.error.length === 0
    }

    BusyIndicator {
        objectName: "loadProgress"
        anchors.centerIn: parent
        visible: view.loading
        running: view.loading
    }

    Label {
        objectName: "loadError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        visible: !view.loading && view.error.length > 0
        text: L10n.t.loadFailed(view.error)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: AppTheme.error
        font.pixelSize: AppTheme.bodyLarge
    }
}
