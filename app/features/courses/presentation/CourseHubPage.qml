pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The hub of one course ("/courses/:id"): the course's name (and its newest lecture) in the app bar, the
// figures (the last one leading to the course's knowledge map), the pre-class preview, "New recording"
// and "Import audio", the running AI job's text, and the course's lectures, which open and rename, and
// which select mode merges.
RoutedPage {
    id: page
    objectName: "page_CourseHubPage"

    CourseHubViewModel {
        id: viewModel
        courseId: page.routeArguments.courseId
    }

    header: AppBar {
        title: L10n.displayText(viewModel.title)
        subtitle: L10n.displayText(viewModel.subtitle)
        showBack: true
        onBackTapped: viewModel.back()
    }

    LoadStateView {
        anchors.fill: parent
        loading: viewModel.lectures.loading
        error: viewModel.lectures.error

        ScrollView {
            id: scroller
            objectName: "hubList"
            anchors.fill: parent
            contentWidth: availableWidth
            // Only up and down: no horizontal bar lies, unseen, over the content's bottom edge to take its clicks.
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            Column {
                id: column
                x: (scroller.availableWidth - width) / 2
                width: Math.max(0, Math.min(scroller.availableWidth - 32, 760))
                topPadding: 16
                bottomPadding: 24
                spacing: 12

                OverviewCard {
                    width: parent.width
                    lectureCount: viewModel.lectureCount
                    questionCount: viewModel.questionCount
                    materialCount: viewModel.materialCount
                    nodeCount: viewModel.nodeCount
                    quizTappable: viewModel.quizTappable
                    onQuizTapped: viewModel.openQuiz()
                    onMaterialsTapped: viewModel.openMaterials()
                    onMapTapped: viewModel.openKnowledgeMap()
                }
                CoursePreviewCard {
                    width: parent.width
                    visible: viewModel.hasCourse
                    courseId: viewModel.hasCourse ? viewModel.courseId : -1
                    busy: viewModel.busy
                    onGenerateTapped: viewModel.generatePreview()
                }
                FilledButton {
                    objectName: "hubNewRecording"
                    width: parent.width
                    iconName: "mic"
                    text: L10n.t.newRecording
                    onClicked: viewModel.newRecording()
                }
                OutlinedButton {
                    objectName: "hubImportAudio"
                    width: parent.width
                    iconName: "upload"
                    text: L10n.t.importAudioShort
                    onClicked: viewModel.importAudioFile()
                }
                Row {
                    objectName: "hubBusy"
                    visible: viewModel.busyText.length > 0
                    spacing: 8
                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 20
                        implicitHeight: 20
                        padding: 0
                        running: viewModel.busyText.length > 0
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: viewModel.busyText
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.bodyMedium
                        color: AppTheme.textSecondary
                    }
                }

                // The lecture block's header, with the merge button from two lectures on.
                RowLayout {
                    width: parent.width
                    spacing: 8
                    Label {
                        text: L10n.t.lectureRecords
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.titleMedium
                        font.weight: Font.Bold
                        color: AppTheme.onSurface
                    }
                    Label {
                        objectName: "hubLectureCount"
                        Layout.fillWidth: true
                        text: L10n.t.lecturesShort(viewModel.lectureCount)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.bodyMedium
                        color: AppTheme.textSecondary
                    }
                    Button {
                        id: mergeToggle
                        objectName: "hubMergeToggle"
                        visible: viewModel.mergeToggleShown
                        enabled: !viewModel.merging
                        flat: true
                        font.capitalization: Font.MixedCase
                        text: viewModel.mergeToggleLabel
                        Accessible.name: viewModel.mergeToggleLabel
                        onActiveFocusChanged: if (mergeToggle.activeFocus) ScrollIntoView.reveal(scroller.contentItem, mergeToggle, 8)
                        onClicked: viewModel.toggleSelectMode()
                    }
                }
                Label {
                    objectName: "hubMergeHint"
                    width: parent.width
                    visible: viewModel.selectMode
                    text: L10n.t.mergeHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.bodySmall
                    color: AppTheme.textSecondary
                }
                FilledButton {
                    id: mergeButton
                    objectName: "hubMergeSelected"
                    visible: viewModel.selectMode
                    enabled: viewModel.mergeSelectedEnabled
                    busy: viewModel.merging
                    iconName: "call_merge"
                    text: L10n.t.mergeSelected(viewModel.selectedCount)
                    onActiveFocusChanged: if (mergeButton.activeFocus) ScrollIntoView.reveal(scroller.contentItem, mergeButton, 8)
                    onClicked: viewModel.mergeSelected()
                }
                Label {
                    objectName: "hubNoLectures"
                    width: parent.width
                    visible: viewModel.lectureCount === 0
                    topPadding: 8
                    text: L10n.t.noLectureRecordings
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.textSecondary
                }

                Repeater {
                    model: viewModel.lectures
                    LectureRow {
                        id: lectureRow
                        required recordingId
                        required title
                        required subtitle
                        required selected
                        selectMode: viewModel.selectMode
                        width: column.width
                        onActiveFocusChanged: if (lectureRow.activeFocus) ScrollIntoView.reveal(scroller.contentItem, lectureRow, 8)
                        onOpened: viewModel.openLecture(lectureRow.recordingId)
                        onRenameTapped: viewModel.renameLecture(lectureRow.recordingId)
                        onToggled: viewModel.toggleSelected(lectureRow.recordingId)
                    }
                }
            }
        }
    }
}
