pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The language picker: its title in bold over the follow row and the eleven languages, a check on the
// current choice. A tap, Enter or Space answers with the row's tag ("" for the follow row); Escape or a
// tap outside closes it with nothing. The sheet is as tall as its content, up to three quarters of the
// window; the list scrolls inside that limit.
// arguments: { title, rows: [{tag, label, checked}] }
FocusScope {
    id: sheet

    property var arguments: ({})
    signal finished(var value)

    // The sheet's own padding above and below this content (BottomSheet's top and bottom padding).
    readonly property real sheetPadding: 44
    readonly property real maxHeight: Math.max(200, (sheet.Window.height > 0 ? sheet.Window.height : 720) * 0.75
                                                    - sheetPadding)

    focus: true
    implicitWidth: 480
    implicitHeight: Math.min(heading.height + 8 + rows.implicitHeight, maxHeight)
    width: parent ? parent.width : implicitWidth

    Label {
        id: heading
        objectName: "languagePickerTitle"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        text: sheet.arguments.title ?? ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.titleLarge
        font.weight: Font.Bold
        color: AppTheme.onSurface
    }

    Flickable {
        id: list
        objectName: "languagePickerList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: heading.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        contentHeight: rows.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: rows
            width: list.width

            Repeater {
                model: sheet.arguments.rows || []
                delegate: LightTileRow {
                    id: languageRow
                    required property var modelData
                    required property int index
                    width: rows.width
                    objectName: modelData.tag === "" ? "languageFollow" : "language_" + modelData.tag
                    // The sheet opens with the keyboard on its first row.
                    focus: index === 0
                    title: modelData.label
                    Accessible.role: Accessible.Button
                    Accessible.checkable: true
                    Accessible.checked: modelData.checked
                    onActiveFocusChanged: if (languageRow.activeFocus) ScrollIntoView.reveal(list, languageRow, 0)
                    trailing: AppIcon {
                        objectName: "languageCheck"
                        name: "check"
                        size: 22
                        color: AppTheme.primary
                        visible: languageRow.modelData.checked
                    }
                    onTapped: sheet.finished(modelData.tag)
                }
            }
        }
    }
}
