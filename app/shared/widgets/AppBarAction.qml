import QtQuick
import QtQuick.Controls

// An app-bar action whose work can run for a while: while `busy` the bar draws a small progress circle
// in place of its icon.
Action {
    property bool busy: false
}
