import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The top of a speech settings sheet: its title and, when given, a centred hint below it.
ColumnLayout {
    id: heading

    property string title
    property string hint

    spacing: 8

    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        text: heading.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: AppTheme.titleLarge
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        visible: heading.hint.length > 0
        text: heading.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: AppTheme.bodySmall
        color: AppTheme.textSecondary
    }
}
