pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The frame of the four tabs around the current tab page.
Page {
    id: shell
    objectName: "appShell"

    property string routeKey
    property string pageName
    property var routeArguments: ({})
    property AppRouter router

    readonly property var tabs: [
        { path: "/", page: "TodayPage" },
        { path: "/lectures", page: "LecturesPage" },
        { path: "/review", page: "ReviewPage" },
        { path: "/me", page: "LearnerPage" }
    ]

    background: Rectangle { color: AppTheme.pageBackground }

    Loader {
        anchors.fill: parent
        source: Qt.resolvedUrl("PlaceholderPage.qml")
        onLoaded: {
            item.pageName = shell.pageName
            item.routeArguments = shell.routeArguments
            item.router = shell.router
        }
    }

    footer: TabBar {
        objectName: "shellTabs"
        currentIndex: shell.tabs.findIndex(t => t.page === shell.pageName)
        Material.background: AppTheme.navBarBackground
        Repeater {
            model: shell.tabs
            TabButton {
                required property var modelData
                objectName: "tab_" + modelData.page
                text: modelData.page
                onClicked: shell.router.go(modelData.path)
            }
        }
    }
}
