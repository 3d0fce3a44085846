import QtQuick
import QtQuick.Controls
import Tallowin

// The bookmarks of a recording ("/recording/:id/bookmarks"): a fixed empty state, the same for every
// recording id. The filter button and the floating button do nothing.
RoutedPage {
    id: page
    objectName: "page_BookmarksPage"

    BookmarksViewModel { id: viewModel }

    header: AppBar {
        title: L10n.t.bookmarkList
        showBack: true
        onBackTapped: viewModel.back()
        actions: [
            Action {
                objectName: "bookmarksFilter"
                text: L10n.t.filter
                icon.name: "filter_list"
            }
        ]
    }

    MirelEmptyState {
        objectName: "bookmarksEmpty"
        anchors.fill: parent
        anchors.bottomMargin: fab.height + 48
        icon: "bookmark_border"
        title: L10n.t.noBookmarks
        subtitle: L10n.t.noBookmarksHint
    }

    BrainFab {
        id: fab
        objectName: "bookmarksFab"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 24
        anchors.bottomMargin: 32
        Accessible.name: "詢問 Brain"
    }
}
