import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The preview of an AI correction of one segment, shown by showSegmentCorrectConfirmDialog: the title,
// a scrollable body with the original and the corrected text under small grey captions, Cancel and
// Apply. Finishes with true only for Apply (false for Cancel; Escape or a tap outside give nothing).
// `arguments`: {original, corrected}; both texts are shown as plain text. Apply has the keyboard when
// it opens.
FocusScope {
    id: content

    property var arguments: ({})

    signal finished(var value)

    implicitWidth: 420
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 16

        Label {
            Layout.fillWidth: true
            text: L10n.t.applyCorrectionConfirm
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.titleLarge
            font.weight: Font.DemiBold
            color: AppTheme.onSurface
        }

        ScrollView {
            id: scroller
            objectName: "correctionBody"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(texts.implicitHeight, 320)
            contentWidth: availableWidth
            clip: true

            Column {
                id: texts
                width: scroller.availableWidth
                spacing: 4
                Label {
                    width: texts.width
                    text: L10n.t.original
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.labelMedium
                    color: AppTheme.textTertiary
                }
                Label {
                    objectName: "correctionOriginal"
                    width: texts.width
                    text: content.arguments.original ?? ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyLarge
                    lineHeight: 1.3
                    color: AppTheme.textBody
                    bottomPadding: 12
                }
                Label {
                    width: texts.width
                    text: L10n.t.corrected
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.labelMedium
                    color: AppTheme.textTertiary
                }
                Label {
                    objectName: "correctionCorrected"
                    width: texts.width
                    text: content.arguments.corrected ?? ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyLarge
                    lineHeight: 1.3
                    color: AppTheme.onSurface
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "correctionCancel"
                flat: true
                // Labels read as written (Material would print them in capitals).
                font.capitalization: Font.MixedCase
                text: L10n.t.cancel
                Accessible.name: L10n.t.cancel
                onClicked: content.finished(false)
            }
            FilledButton {
                objectName: "correctionApply"
                focus: true
                text: L10n.t.apply
                onClicked: content.finished(true)
            }
        }
    }
}
