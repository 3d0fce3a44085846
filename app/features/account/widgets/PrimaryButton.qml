import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The wide button of the account forms: the kit's filled button, dark and 50 units high. While
// `working` it keeps its dark fill, does nothing when pressed and shows a small white progress ring in
// place of its label. `activated` is its action.
FilledButton {
    id: button

    property string label
    property bool working: false

    signal activated()

    objectName: "primaryButton"
    implicitHeight: 50
    fillColor: AppTheme.primary
    text: button.working ? "" : button.label
    Accessible.name: button.label

    onClicked: if (!button.working) button.activated()

    BusyIndicator {
        objectName: "primaryButtonBusy"
        anchors.centerIn: parent
        visible: button.working
        running: button.working
        width: 20
        height: 20
        padding: 0
        Material.accent: "white"
    }
}
