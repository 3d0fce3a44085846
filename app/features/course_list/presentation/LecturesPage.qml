pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The second tab: the user's courses, newest first, each leading to its course hub; a long press
// offers renaming and deleting. The floating button adds a course in every state of the list.
RoutedPage {
    id: page
    objectName: "page_LecturesPage"

    LecturesViewModel {
        id: viewModel
    }

    header: AppBar {
        title: L10n.t.tabLectures
    }

    LoadStateView {
        anchors.fill: parent
        loading: viewModel.courses.loading
        error: viewModel.courses.error

        // Made only while the loaded list is empty.
        Repeater {
            model: !viewModel.courses.loading && viewModel.courses.count === 0 ? 1 : 0
            MirelEmptyState {
                objectName: "coursesEmpty"
                anchors.fill: parent
                // Clear of the floating button.
                anchors.bottomMargin: 88
                icon: "school"
                title: L10n.t.courseCentric
                subtitle: L10n.t.courseCentricDesc
            }
        }

        ListView {
            id: list
            objectName: "courseList"
            anchors.fill: parent
            visible: viewModel.courses.count > 0
            model: viewModel.courses
            clip: true
            topMargin: 8
            // Room under the last tile, so that the floating button does not hide it.
            bottomMargin: 96
            keyNavigationEnabled: true
            ScrollBar.vertical: ScrollBar {}

            delegate: CourseTile {
                id: tile
                required property int index
                width: ListView.view.width
                // A tile reached with Tab scrolls into view.
                onActiveFocusChanged: {
                    if (tile.activeFocus)
                        list.positionViewAtIndex(tile.index, ListView.Contain)
                }
                onTapped: viewModel.openCourse(tile.courseId)
                onLongPressed: viewModel.courseLongPressed(tile.courseId, tile.name)
            }
        }
    }

    ExtendedFab {
        objectName: "addCourseButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        iconName: "add"
        text: L10n.t.addCourse
        Accessible.name: L10n.t.addCourse
        onClicked: viewModel.addCourse()
    }
}
