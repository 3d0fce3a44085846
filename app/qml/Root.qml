import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The root view: fills the host's window with the light theme. Pages are placed inside it.
Item {
    id: root
    objectName: "rootView"
    anchors.fill: parent

    Material.theme: Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.secondary
    Material.background: AppTheme.pageBackground
    Material.foreground: AppTheme.onSurface

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    Label {
        objectName: "placeholderTitle"
        anchors.centerIn: parent
        text: "Tallowin"
        textFormat: Text.PlainText
        font.pixelSize: AppTheme.appBarTitleSize
        font.weight: AppTheme.appBarTitleWeight
        color: AppTheme.primary
    }
}
