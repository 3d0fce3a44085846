pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The first tab: a short dashboard leading on to review, to the course list or into one of the five
// newest courses. Dragging the list down past its top loads the courses and due counts again.
RoutedPage {
    id: page
    objectName: "page_TodayPage"

    // How far the list must be pulled past its top to refresh.
    readonly property real pullDistance: 72

    TodayViewModel {
        id: viewModel
    }

    LoadStateView {
        anchors.fill: parent
        loading: viewModel.loading
        error: viewModel.error

        Flickable {
            id: list
            objectName: "todayList"
            anchors.fill: parent
            contentHeight: column.implicitHeight + 48
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            onDragEnded: {
                if (list.contentY < -page.pullDistance)
                    viewModel.refresh()
            }
            ScrollBar.vertical: ScrollBar {}

            AppIcon {
                objectName: "todayPullIndicator"
                anchors.horizontalCenter: parent.horizontalCenter
                y: -list.contentY / 2 - height / 2
                visible: list.contentY < 0
                opacity: Math.min(1, -list.contentY / page.pullDistance)
                name: "refresh"
                color: AppTheme.primary
            }

            Column {
                id: column
                x: (list.width - width) / 2
                y: 24
                width: Math.min(list.width - 32, 760)
                spacing: 12

                Label {
                    width: parent.width
                    text: L10n.t.tabToday
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.displayLarge
                    font.weight: Font.Black
                    color: AppTheme.onSurface
                }
                Label {
                    width: parent.width
                    bottomPadding: 8
                    text: L10n.t.todaySubtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyLarge
                    color: AppTheme.textSecondary
                }

                TodayTile {
                    id: reviewTile
                    objectName: "reviewTile"
                    width: parent.width
                    onActiveFocusChanged: if (reviewTile.activeFocus) ScrollIntoView.reveal(list, reviewTile, 16)
                    iconName: "quiz"
                    iconColor: AppTheme.secondary
                    title: viewModel.reviewTitle
                    subtitle: L10n.t.spacedRepetitionAndQuiz
                    onTapped: viewModel.openReview()
                }
                TodayTile {
                    id: coursesTile
                    objectName: "coursesTile"
                    width: parent.width
                    onActiveFocusChanged: if (coursesTile.activeFocus) ScrollIntoView.reveal(list, coursesTile, 16)
                    iconName: "school"
                    iconColor: AppTheme.primary
                    title: L10n.t.myCourses
                    subtitle: viewModel.coursesSubtitle
                    onTapped: viewModel.openCourses()
                }

                MirelSectionHeader {
                    objectName: "recentCoursesHeader"
                    width: parent.width
                    visible: viewModel.recentCourses.length > 0
                    leftPadding: 4
                    rightPadding: 4
                    title: L10n.t.recentCourses
                }
                Repeater {
                    model: viewModel.recentCourses
                    TodayTile {
                        id: recentTile
                        required property var modelData
                        objectName: "recentCourse_" + modelData.id
                        onActiveFocusChanged: if (recentTile.activeFocus) ScrollIntoView.reveal(list, recentTile, 16)
                        width: column.width
                        iconName: "class"
                        iconColor: AppTheme.teal
                        title: L10n.displayText(modelData.name)
                        subtitle: modelData.subtitle
                        onTapped: viewModel.openCourse(modelData.id)
                    }
                }
            }
        }
    }
}
