import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// A list row: an optional leading item, the title and an optional subtitle, an optional trailing item.
// `tapped` and `longPressed` report the row's gestures.
ItemDelegate {
    id: row

    property string title
    property string subtitle
    property Component leading: null
    property Component trailing: null

    signal tapped()
    signal longPressed()

    implicitHeight: Math.max(56, implicitContentHeight + 20)
    leftPadding: 16
    rightPadding: 16
    onClicked: row.tapped()
    onPressAndHold: row.longPressed()

    contentItem: RowLayout {
        spacing: 16
        Loader {
            active: row.leading !== null
            visible: active
            sourceComponent: row.leading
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
                font.pixelSize: 15
                color: AppTheme.onSurface
            }
            Label {
                width: parent.width
                visible: row.subtitle.length > 0
                text: row.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 13
                color: "#6B7280"
            }
        }
        Loader {
            active: row.trailing !== null
            visible: active
            sourceComponent: row.trailing
        }
    }
}
