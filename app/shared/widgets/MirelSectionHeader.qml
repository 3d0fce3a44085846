import QtQuick
import QtQuick.Controls
import Tallowin

// The small grey title above a group of rows: 20 above, 8 below, 16 at the sides.
Label {
    property string title

    text: title
    textFormat: Text.PlainText
    topPadding: 20
    bottomPadding: 8
    leftPadding: 16
    rightPadding: 16
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignLeft
    font.pixelSize: AppTheme.bodySmall
    font.weight: Font.Medium
    color: AppTheme.textSecondary
}
