pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The frame of the four tabs: the current tab page above the navigation bar. The router view keeps one
// shell while the tabs change and hands it the tab page to show. After its first frame the shell imports
// an audio file another app may have handed over.
RoutedPage {
    id: shell
    objectName: "appShell"

    property RouterView routerView

    AppShellViewModel {
        id: viewModel
    }

    // After the window's first frame. The request holds on to the window it was made on: the shell can
    // leave it before that frame (a full-screen page pushed at once).
    NextFrame {
        id: firstFrame
        window: shell.Window.window
        onFrame: viewModel.shown()
    }

    Component.onCompleted: firstFrame.request()

    Loader {
        id: body
        objectName: "shellBody"
        anchors.fill: parent
        source: shell.routerView ? shell.routerView.pageUrl(shell.pageName) : ""
        onLoaded: {
            body.item.pageName = Qt.binding(() => shell.pageName)
            body.item.routeArguments = Qt.binding(() => shell.routeArguments)
            body.item.router = shell.router
        }
    }

    footer: NavBar {
        objectName: "shellTabs"
        currentIndex: viewModel.selectedTab
        destinations: [
            { icon: "home", label: L10n.t.tabToday, objectName: "tab_TodayPage" },
            { icon: "school", label: L10n.t.tabLectures, objectName: "tab_LecturesPage" },
            { icon: "quiz", label: L10n.t.tabReview, objectName: "tab_ReviewPage" },
            { icon: "person", label: L10n.t.tabMe, objectName: "tab_LearnerPage" }
        ]
        onDestinationTapped: index => viewModel.selectTab(index)
    }
}
