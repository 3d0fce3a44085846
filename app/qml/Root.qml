import QtQuick
import QtQuick.Controls.Material
import Tallowin

// The root view: fills the host's window with the light theme and renders the router's pages.
Item {
    id: root
    objectName: "rootView"
    anchors.fill: parent

    required property AppRouter router
    // The root view's state (interface language); absent in views built without it.
    property PenwickApp app: null

    LayoutMirroring.enabled: app ? app.rightToLeft : false
    LayoutMirroring.childrenInherit: true

    Material.theme: Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.secondary
    Material.background: AppTheme.pageBackground
    Material.foreground: AppTheme.onSurface

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    RouterView {
        anchors.fill: parent
        router: root.router
    }

    FilePickerHost {
        anchors.fill: parent
    }
}
