import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// A list row: an optional leading item, the title and an optional subtitle, an optional trailing item.
// `tapped` and `longPressed` report the row's gestures; from the keyboard, Tab reaches the row (its focus
// ring then follows `cornerRadius`), Enter or Space taps and the menu key (or Shift+F10) long-presses it.
// Screen readers read it as a button named by its title, its subtitle as the description.
ItemDelegate {
    id: row

    property string title
    property string subtitle
    property int titleWeight: Font.Normal
    // The rounding of the row's corners, which its focus ring follows.
    property real cornerRadius: 0
    // Items placed at the start and the end of the row (declared inline, so they keep their own context).
    property Item leading: null
    property Item trailing: null

    signal tapped()
    signal longPressed()

    implicitHeight: Math.max(56, implicitContentHeight + 20)
    leftPadding: 16
    rightPadding: 16
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.description: row.subtitle
    onClicked: row.tapped()
    onPressAndHold: row.longPressed()
    Keys.onReturnPressed: row.tapped()
    Keys.onEnterPressed: row.tapped()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            row.longPressed()
        }
    }

    FocusRing {
        shown: row.visualFocus
        radius: row.cornerRadius
    }

    contentItem: RowLayout {
        spacing: 16
        Item {
            visible: row.leading !== null
            implicitWidth: row.leading ? row.leading.implicitWidth : 0
            implicitHeight: row.leading ? row.leading.implicitHeight : 0
            children: row.leading ? [row.leading] : []
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Label {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodyLarge
                font.weight: row.titleWeight
                color: AppTheme.onSurface
            }
            Label {
                width: parent.width
                visible: row.subtitle.length > 0
                text: row.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodySmall
                color: AppTheme.textSecondary
            }
        }
        Item {
            visible: row.trailing !== null
            implicitWidth: row.trailing ? row.trailing.implicitWidth : 0
            implicitHeight: row.trailing ? row.trailing.implicitHeight : 0
            children: row.trailing ? [row.trailing] : []
        }
    }
}
