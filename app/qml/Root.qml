import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The root view: fills the host's window with the light theme and renders the router's pages, with the
// snack bar and the dialogs the screens ask for above them, and the cloud-transcription barrier above
// everything while a recording is transcribed in the cloud.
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
        id: pages
        anchors.fill: parent
        router: root.router
        pageFiles: ({
            "LectureDetailPage": "qrc:/Tallowin/features/lecture/presentation/LectureDetailPage.qml",
            "TodayPage": "qrc:/Tallowin/features/today/presentation/TodayPage.qml",
            "LecturesPage": "qrc:/Tallowin/features/course_list/presentation/LecturesPage.qml",
            "LiveTextPage": "qrc:/Tallowin/features/live_text/presentation/LiveTextPage.qml",
            "KnowledgeGraphPage": "qrc:/Tallowin/features/knowledge/presentation/KnowledgeGraphPage.qml",
            "RecordingPage": "qrc:/Tallowin/features/recording/presentation/RecordingPage.qml",
            "RegisterPage": "qrc:/Tallowin/features/account/presentation/RegisterPage.qml",
            "ForgotPasswordPage": "qrc:/Tallowin/features/account/presentation/ForgotPasswordPage.qml",
            "LoginPage": "qrc:/Tallowin/features/account/presentation/LoginPage.qml",
            "AccountPage": "qrc:/Tallowin/features/account/presentation/AccountPage.qml",
            "ReviewPage": "qrc:/Tallowin/features/review/presentation/ReviewPage.qml",
            "LearnerPage": "qrc:/Tallowin/features/me/presentation/LearnerPage.qml",
            "QuizSessionPage": "qrc:/Tallowin/features/review/presentation/QuizSessionPage.qml",
            "CourseBooksPage": "qrc:/Tallowin/features/course_books/presentation/CourseBooksPage.qml",
            "CourseBookDetailPage": "qrc:/Tallowin/features/course_books/presentation/CourseBookDetailPage.qml",
            "CourseBookReaderPage": "qrc:/Tallowin/features/course_books/presentation/CourseBookReaderPage.qml",
            "CourseHubPage": "qrc:/Tallowin/features/courses/presentation/CourseHubPage.qml",
            "AiSettingsPage": "qrc:/Tallowin/features/ai_settings/presentation/AiSettingsPage.qml",
            "ProfileSettingsPage": "qrc:/Tallowin/features/me/presentation/ProfileSettingsPage.qml",
            "BookmarksPage": "qrc:/Tallowin/features/bookmarks/presentation/BookmarksPage.qml"
        })
        shellComponent: Component {
            AppShell {}
        }
    }

    // Dialogs, sheets and menus follow the page's direction.
    OverlayMirroring {
        target: root.Overlay.overlay
        enabled: root.LayoutMirroring.enabled
    }

    DialogHost {
        anchors.fill: parent
    }

    // Enter presses the focused button; the focused control shows the kit's focus ring.
    ControlKeyboard {}

    // Snacks stand above the shown page's footer (the navigation bar of the tab pages) and the room the
    // page keeps free of them.
    SnackHost {
        readonly property Page shownPage: pages.currentItem as Page
        readonly property RoutedPage routedPage: pages.currentItem as RoutedPage
        anchors.fill: parent
        bottomInset: (shownPage && shownPage.footer && shownPage.footer.visible ? shownPage.footer.height : 0)
                     + (routedPage ? routedPage.snackRoom : 0)
    }

    FilePickerHost {
        anchors.fill: parent
    }

    CloudSttLoadingOverlay {}
}
