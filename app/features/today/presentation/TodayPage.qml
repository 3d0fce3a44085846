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

    // Scrolls the list so that a tile reached with Tab is in view.
    function reveal(item: Item) {
        const top = item.mapToItem(column, 0, 0).y + column.y
        const bottom = top + item.height
        if (top < list.contentY)
            list.contentY = Math.max(0, top - 16)
        else if (bottom > list.contentY + list.height)
            list.contentY = Math.min(list.contentHeight - list.height, bottom - list.height + 16)
    }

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
                    font.pixelSize: 30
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
                    font.pixelSize: 15
                    color: "#6B7280"
                }

                TodayTile {
                    id: reviewTile
                    objectName: "reviewTile"
                    width: parent.width
                    onActiveFocusChanged: if (reviewTile.activeFocus) page.reveal(reviewTile)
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
                    onActiveFocusChanged: if (coursesTile.activeFocus) page.reveal(coursesTile)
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
                        onActiveFocusChanged: if (recentTile.activeFocus) page.reveal(recentTile)
                        width: column.width
                        iconName: "class"
                        iconColor: "#00897B"
                        title: L10n.displayText(modelData.name)
                        subtitle: modelData.subtitle
                        onTapped: viewModel.openCourse(modelData.id)
                    }
                }
            }
        }
    }
}
