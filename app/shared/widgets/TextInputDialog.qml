pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// Asks for one text. The field, named by `label` above it when given, opens focused with its text
// selected; `maxLength` (0: none) limits it and shows a counter; `maxLines` above 1 makes it a text area
// of `minLines` to `maxLines` lines, otherwise Enter submits. A blank text is refused with `emptyError`,
// which the next edit clears, or, with `allowBlank`, closes the dialog with no answer. Answers the
// trimmed text, or undefined when cancelled or closed.
Dialog {
    id: dialog

    property string label
    property string hint
    property string initialText
    property string cancelLabel
    property string confirmLabel
    property string emptyError
    property int maxLength: 0
    property int minLines: 1
    property int maxLines: 1
    property bool allowBlank: false
    property bool hasAnswered: false
    property string errorText
    readonly property bool multiLine: maxLines > 1
    readonly property string currentText: multiLine ? area.text : field.text

    signal answered(var value)

    function submit() {
        const text = dialog.currentText.trim()
        if (text.length === 0 && dialog.allowBlank) {
            dialog.close()
            return
        }
        if (text.length === 0) {
            dialog.errorText = dialog.emptyError
            // Back to the field, so that the next keystroke edits the text (and clears the error).
            const editor = dialog.multiLine ? area : field
            editor.forceActiveFocus()
            return
        }
        dialog.hasAnswered = true
        dialog.answered(text)
        dialog.close()
    }


    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 440, 440)
    modal: true
    ClosingGuard.active: true
    onOpened: {
        const editor = dialog.multiLine ? area : field
        editor.forceActiveFocus()
        editor.selectAll()
    }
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

    ColumnLayout {
        anchors.fill: parent
        spacing: 4
        Label {
            objectName: "textInputLabel"
            visible: dialog.label.length > 0
            Layout.fillWidth: true
            text: dialog.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.onSurface
            font.pixelSize: AppTheme.bodySmall
            font.weight: Font.Medium
        }
        TextField {
            id: field
            objectName: "textInputField"
            visible: !dialog.multiLine
            Layout.fillWidth: true
            text: dialog.initialText
            placeholderText: dialog.hint
            Accessible.name: dialog.label.length > 0 ? dialog.label : dialog.hint
            maximumLength: dialog.maxLength > 0 ? dialog.maxLength : 32767
            onTextEdited: dialog.errorText = ""
            onAccepted: dialog.submit()
        }
        ScrollView {
            id: areaScroller
            visible: dialog.multiLine
            Layout.fillWidth: true
            // The text wraps at the view's width: a content width taken from the text area's own width
            // would make the two depend on each other.
            contentWidth: areaScroller.availableWidth
            Layout.preferredHeight: {
                const lineHeight = area.font.pixelSize * 1.45
                const lines = Math.max(dialog.minLines, Math.min(dialog.maxLines, area.lineCount))
                return lines * lineHeight + area.topPadding + area.bottomPadding
            }
            TextArea {
                id: area
                objectName: "textInputArea"
                text: dialog.initialText
                placeholderText: dialog.hint
                Accessible.name: dialog.label.length > 0 ? dialog.label : dialog.hint
                wrapMode: TextEdit.Wrap
                // Tab leaves the field as in the others (a tab character is of no use here).
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: cancelButton
                KeyNavigation.backtab: confirmButton
                // A text area has no length limit of its own: what goes beyond it is cut off.
                onTextChanged: {
                    if (dialog.maxLength > 0 && area.length > dialog.maxLength)
                        area.remove(dialog.maxLength, area.length)
                    if (area.activeFocus)
                        dialog.errorText = ""
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "textInputError"
                Layout.fillWidth: true
                text: dialog.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.error
                font.pixelSize: AppTheme.labelMedium
            }
            Label {
                objectName: "textInputCounter"
                visible: dialog.maxLength > 0
                text: dialog.currentText.length + "/" + dialog.maxLength
                textFormat: Text.PlainText
                color: AppTheme.textTertiary
                font.pixelSize: AppTheme.labelMedium
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            id: cancelButton
            objectName: "dialogCancel"
            Layout.bottomMargin: 12
            flat: true
            // Labels read as written (Material would print them in capitals).
            font.capitalization: Font.MixedCase
            text: dialog.cancelLabel
            onClicked: dialog.close()
        }
        FilledButton {
            id: confirmButton
            objectName: "dialogConfirm"
            Layout.bottomMargin: 12
            Layout.rightMargin: 16
            text: dialog.confirmLabel
            onClicked: dialog.submit()
        }
    }
}
