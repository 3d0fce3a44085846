pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The third tab: every course with its quiz statistics and the points due, each with "Start review",
// which asks for the quiz's scope and then opens the quiz. Without a course, a hint on how questions come
// about.
RoutedPage {
    id: page
    objectName: "page_ReviewPage"

    ReviewViewModel {
        id: viewModel
    }

    header: AppBar {
        title: L10n.t.tabReview
    }

    LoadStateView {
        anchors.fill: parent
        loading: viewModel.courses.loading
        error: viewModel.courses.error

        MirelEmptyState {
            objectName: "reviewEmpty"
            anchors.fill: parent
            visible: viewModel.courses.count === 0
            icon: "quiz"
            title: L10n.t.smartReview
            subtitle: L10n.t.reviewEmptyHint
        }

        ListView {
            id: list
            objectName: "reviewList"
            anchors.fill: parent
            visible: viewModel.courses.count > 0
            model: viewModel.courses
            clip: true
            topMargin: 16
            bottomMargin: 24
            spacing: 12
            ScrollBar.vertical: ScrollBar {}

            delegate: ReviewCourseCard {
                id: card
                required property int index
                x: (ListView.view.width - width) / 2
                width: Math.min(ListView.view.width - 32, 760)
                // A card whose button is reached with Tab scrolls into view.
                onStartFocused: list.positionViewAtIndex(card.index, ListView.Contain)
                onStartTapped: viewModel.startReview(card.courseId)
            }
        }
    }
}
