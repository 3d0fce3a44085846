import QtQuick
import QtQuick.Controls
import Tallowin

// One lecture of the course hub: its title (bold, one line) and "M/d HH:mm  ·  length". Outside select
// mode a play circle leads, a tap reports `opened` and the menu button at the end offers "Rename"
// (`renameTapped`); in select mode a box leads, ticked when `selected`, and a tap on the row or the box
// reports `toggled`.
LightTileRow {
    id: row

    property var recordingId
    property bool selectMode: false
    property bool selected: false

    signal opened()
    signal renameTapped()
    signal toggled()

    objectName: "lectureRow_" + recordingId
    titleWeight: Font.Bold
    implicitHeight: Math.max(64, implicitContentHeight + 20)
    cornerRadius: 12
    Accessible.checkable: row.selectMode
    Accessible.checked: row.selectMode && row.selected
    onTapped: {
        if (row.selectMode)
            row.toggled()
        else
            row.opened()
    }

    background: Rectangle {
        anchors.fill: parent
        radius: 12
        color: row.down ? AppTheme.surfacePressed : (row.hovered ? AppTheme.surfaceHovered : "white")
        border.color: row.selectMode && row.selected ? AppTheme.secondaryOutline : AppTheme.surfacePressed
    }

    leading: Item {
        implicitWidth: 40
        implicitHeight: 40
        Rectangle {
            anchors.fill: parent
            visible: !row.selectMode
            radius: 20
            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.12)
            AppIcon {
                anchors.centerIn: parent
                name: "play_arrow"
                size: 24
                color: AppTheme.primary
            }
        }
        CheckBox {
            objectName: "lectureCheck_" + row.recordingId
            anchors.centerIn: parent
            visible: row.selectMode
            // The row itself takes the keyboard; the box is for the mouse.
            activeFocusOnTab: false
            checked: row.selected
            Accessible.name: row.title
            // The box shows the selection; a click reports it and the binding follows the new state.
            onClicked: {
                checked = Qt.binding(() => row.selected)
                row.toggled()
            }
        }
    }

    trailing: ToolButton {
        objectName: "lectureMenu_" + row.recordingId
        visible: !row.selectMode
        Accessible.name: L10n.t.recordingOptions
        HoverTip {
            text: L10n.t.recordingOptions
            menuOpen: rowMenu.visible
        }
        contentItem: AppIcon { name: "more_vert"; color: AppTheme.textSecondary }
        onClicked: rowMenu.open()
        Menu {
            id: rowMenu
            ClosingGuard.active: true
            y: parent.height
            MenuItem {
                objectName: "lectureRename"
                text: L10n.t.rename
                onTriggered: row.renameTapped()
            }
        }
    }
}
