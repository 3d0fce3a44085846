import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallowin

// A confirmation: title, body, a plain cancel button and a filled confirm button (red when
// `destructive`). Answers true (confirm), false (cancel) or undefined (closed another way).
Dialog {
    id: dialog

    property string body
    property string cancelLabel
    property string confirmLabel
    property bool dismissible: true
    property bool destructive: false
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
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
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
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "dialogCancel"
            Layout.bottomMargin: 12
            flat: true
            // Labels read as written (Material would print them in capitals).
            font.capitalization: Font.MixedCase
            text: dialog.cancelLabel
            onClicked: dialog.finish(false)
        }
        FilledButton {
            objectName: "dialogConfirm"
            Layout.bottomMargin: 12
            Layout.rightMargin: 16
            text: dialog.confirmLabel
            fillColor: dialog.destructive ? AppTheme.destructiveFill : AppTheme.filledButtonBackground
            onClicked: dialog.finish(true)
        }
    }
}
