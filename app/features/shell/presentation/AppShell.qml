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

    // The window whose first frame is awaited: kept, since the shell can leave it before that frame
    // (a full-screen page pushed at once), and the handler must still come off that window.
    property var firstFrameWindow: null

    function firstFrame() {
        if (!firstFrameWindow)
            return
        const window = firstFrameWindow
        firstFrameWindow = null
        window.frameSwapped.disconnect(shell.firstFrame)
        viewModel.shown()
    }

    Component.onCompleted: {
        firstFrameWindow = shell.Window.window
        if (firstFrameWindow)
            firstFrameWindow.frameSwapped.connect(shell.firstFrame)
        else
            Qt.callLater(viewModel.shown)
    }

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
