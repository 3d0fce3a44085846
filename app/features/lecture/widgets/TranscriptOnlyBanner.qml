import QtQuick
import QtQuick.Controls
import Tallowin

// A full-width tinted strip with an information icon and one line of text (wrapping when long): the
// given message, else the note that there is no original recording.
Rectangle {
    id: banner

    property string message

    implicitHeight: Math.max(label.implicitHeight, 20) + 20
    color: AppTheme.warningContainer

    AppIcon {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "info"
        outlined: true
        size: 20
        color: AppTheme.warningIcon
    }

    Label {
        id: label
        anchors.left: icon.right
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: banner.message !== "" ? banner.message : L10n.t.noOriginalAudio
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodySmall
        color: AppTheme.warningText
    }
}
