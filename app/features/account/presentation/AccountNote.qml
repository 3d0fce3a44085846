import QtQuick
import QtQuick.Controls
import Tallowin

// A small grey explanatory line of the account page, under the row it explains.
Label {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignLeft
    topPadding: 8
    leftPadding: 16
    rightPadding: 16
    font.pixelSize: AppTheme.labelMedium
    color: AppTheme.textSecondary
}
