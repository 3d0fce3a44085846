import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// A dialog that only tells: title, body and one filled button that closes it.
Dialog {
    id: dialog

    property string body
    property string buttonLabel
    property bool hasAnswered: false

    signal answered(var value)

    function finish(value) {
        dialog.hasAnswered = true
        dialog.answered(value)
        dialog.close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    modal: true
    ClosingGuard.active: true
    onClosed: {
        if (!dialog.hasAnswered) {
            dialog.hasAnswered = true
            dialog.answered(undefined)
        }
    }

    background: Rectangle { radius: 18; color: "white" }

    header: Label {
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        padding: 24
        bottomPadding: 0
        font.pixelSize: AppTheme.titleLarge
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
    }

    contentItem: Label {
        text: dialog.body
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.bodyLarge
        lineHeight: 1.2
        color: AppTheme.textBody
    }

    footer: RowLayout {
        Item { Layout.fillWidth: true }
        FilledButton {
            objectName: "dialogButton"
            Layout.bottomMargin: 12
            Layout.rightMargin: 16
            text: dialog.buttonLabel
            onClicked: dialog.finish(true)
        }
    }
}
