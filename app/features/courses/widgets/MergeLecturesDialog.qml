pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// Confirms a merge of lectures and names the merged lecture. Arguments: `lines` (one per lecture, oldest
// first), `defaultName` (in the field, selected, when the dialog opens) and `maxLength`. Enter in the
// field or "Merge" submits: a blank name keeps the dialog open with `enterMergedName`, which the next
// edit clears; otherwise it finishes with the trimmed name. "Cancel" finishes with nothing.
ColumnLayout {
    id: view

    property var arguments: ({})
    property string errorText

    signal finished(var value)

    function submit() {
        const name = nameField.text.trim()
        if (name.length === 0) {
            view.errorText = L10n.t.enterMergedName
            nameField.forceActiveFocus()
            return
        }
        view.finished(name)
    }

    // The dialog hands the keyboard to this view once it is open: the name field takes it with its text
    // selected, so that typing replaces the default name.
    onActiveFocusChanged: {
        if (view.activeFocus) {
            nameField.forceActiveFocus()
            nameField.selectAll()
        }
    }

    spacing: 16
    width: Math.min(440, (view.Window.width > 0 ? view.Window.width : 800) - 96)

    Label {
        Layout.fillWidth: true
        text: L10n.t.mergeLectures
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.titleLarge
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
    }

    ScrollView {
        id: scroller
        objectName: "mergeDialogScroll"
        Layout.fillWidth: true
        // As tall as the content, within the window (room for the title, the buttons and the margins).
        Layout.preferredHeight: Math.min(content.implicitHeight, Math.max(140, (view.Window.height > 0 ? view.Window.height : 720) - 240))
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            id: content
            width: scroller.availableWidth
            spacing: 6

            Label {
                Layout.fillWidth: true
                text: L10n.t.mergeDialogHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.bodySmall
                color: AppTheme.textSecondary
            }
            Repeater {
                model: view.arguments.lines ?? []
                delegate: Label {
                    required property int index
                    required property string modelData
                    objectName: "mergeLine_" + index
                    Layout.fillWidth: true
                    text: L10n.displayText(modelData)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.onSurface
                }
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: L10n.t.mergedName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.bodySmall
                font.weight: Font.Medium
                color: AppTheme.onSurface
            }
            TextField {
                id: nameField
                objectName: "mergeNameField"
                Layout.fillWidth: true
                text: view.arguments.defaultName ?? ""
                maximumLength: view.arguments.maxLength ?? 80
                Accessible.name: L10n.t.mergedName
                onTextEdited: view.errorText = ""
                onAccepted: view.submit()
            }
            Label {
                objectName: "mergeNameError"
                Layout.fillWidth: true
                visible: view.errorText.length > 0
                text: view.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.error
                font.pixelSize: AppTheme.labelMedium
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "mergeCancel"
            flat: true
            // Labels read as written (Material would print them in capitals).
            font.capitalization: Font.MixedCase
            text: L10n.t.cancel
            Accessible.name: L10n.t.cancel
            onClicked: view.finished(undefined)
        }
        FilledButton {
            objectName: "mergeConfirm"
            text: L10n.t.merge
            onClicked: view.submit()
        }
    }
}
