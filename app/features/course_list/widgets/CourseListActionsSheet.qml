import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The actions of a course, under its name (bold, one line): edit the name or delete the course.
// Finishes with "rename" or "delete"; Escape or a tap outside closes the sheet with nothing.
ColumnLayout {
    id: view

    property var arguments: ({})

    signal finished(var value)

    // The sheet is created before it opens; the first action takes the focus once it is shown.
    Component.onCompleted: Qt.callLater(() => renameRow.forceActiveFocus())

    spacing: 0
    implicitWidth: 480
    // As wide as the sheet's content area (the loader's parent), however long the name is.
    width: parent && parent.parent ? parent.parent.width : implicitWidth

    Label {
        objectName: "courseActionsName"
        Layout.fillWidth: true
        // A long name is cut, it does not widen the sheet.
        Layout.preferredWidth: 0
        leftPadding: 24
        rightPadding: 24
        topPadding: 4
        bottomPadding: 12
        text: view.arguments.name !== undefined ? view.arguments.name : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.titleSmall
        font.weight: Font.Bold
        color: AppTheme.onSurface
    }
    LightTileRow {
        id: renameRow
        objectName: "courseActionRename"
        Layout.fillWidth: true
        leftPadding: 24
        rightPadding: 24
        title: L10n.t.editName
        leading: AppIcon { name: "edit"; size: 22; color: AppTheme.onSurface }
        onTapped: view.finished("rename")
    }
    LightTileRow {
        objectName: "courseActionDelete"
        Layout.fillWidth: true
        leftPadding: 24
        rightPadding: 24
        title: L10n.t.deleteLabel
        leading: AppIcon { name: "delete"; size: 22; color: AppTheme.onSurface }
        onTapped: view.finished("delete")
    }
}
