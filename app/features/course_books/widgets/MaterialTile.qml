import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// One material of a course's list: a white card with a round badge (a document when the material has a
// file on this device, a cloud otherwise), its title and its line (two lines each at most) and a menu
// button with the delete entry. A tap (Enter or Space from the keyboard) reports `tapped`; the menu's
// entry `deleteChosen`.
ItemDelegate {
    id: tile

    // The row of the materials list's model.
    required property var bookId
    required property string title
    required property string subtitle
    required property bool hasLocalFile

    signal tapped()
    signal deleteChosen()

    objectName: "bookTile_" + bookId
    implicitHeight: Math.max(76, implicitContentHeight + topPadding + bottomPadding)
    topPadding: 12
    bottomPadding: 12
    leftPadding: 16
    rightPadding: 16
    activeFocusOnTab: true
    Accessible.name: tile.title
    Accessible.description: tile.subtitle
    onClicked: tile.tapped()

    background: CardSurface {
        color: tile.down ? AppTheme.surfacePressed : (tile.hovered ? AppTheme.surfaceHovered : AppTheme.cardBackground)
        outlineWidth: tile.visualFocus ? 2 : 1
        outlineColor: tile.visualFocus ? AppTheme.onSurface : AppTheme.cardOutline
    }

    contentItem: RowLayout {
        spacing: 14
        Rectangle {
            implicitWidth: 44
            implicitHeight: 44
            radius: 22
            color: tile.hasLocalFile ? AppTheme.tealContainer : AppTheme.indigoContainer
            AppIcon {
                objectName: "bookBadge"
                anchors.centerIn: parent
                name: tile.hasLocalFile ? "description" : "cloud"
                size: 22
                color: tile.hasLocalFile ? AppTheme.teal : AppTheme.indigo
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: L10n.displayText(tile.title)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodyLarge
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
            }
            Label {
                Layout.fillWidth: true
                text: tile.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodySmall
                color: AppTheme.textSecondary
            }
        }
        // Room for the menu button, which lies above the content.
        Item {
            implicitWidth: 36
            implicitHeight: 1
        }
    }

    ToolButton {
        objectName: "bookMenu_" + tile.bookId
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: L10n.t.materialOptions
        HoverTip {
            text: L10n.t.materialOptions
            menuOpen: menu.visible
        }
        contentItem: AppIcon { name: "more_vert"; color: AppTheme.textSecondary }
        onClicked: menu.open()
        Menu {
            id: menu
            ClosingGuard.active: true
            y: parent.height
            MenuItem {
                objectName: "bookDeleteEntry"
                text: L10n.t.deleteLabel
                Accessible.name: L10n.t.deleteLabel
                onTriggered: tile.deleteChosen()
            }
        }
    }
}
