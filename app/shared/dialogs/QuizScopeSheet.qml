pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The quiz scope sheet of a course: the title, then either the note that no lecture has questions yet
// or the "All" box and one box per lecture (title, date and question count), and the start button, whose
// label counts the questions in scope. It is as tall as its content, up to three quarters of the window;
// the lecture list scrolls beyond that. Start finishes the sheet with the chosen lecture ids (an empty
// list for the whole course); Escape or a tap outside closes it with nothing.
// arguments: { courseId }
FocusScope {
    id: view

    property var arguments: ({})
    signal finished(var value)

    // The sheet's paddings above and below this content.
    readonly property real sheetPadding: 44
    readonly property real maxHeight: Math.max(200, (view.Window.height > 0 ? view.Window.height : 720) * 0.75 - sheetPadding)
    property bool focusPlaced: false

    implicitWidth: 480
    implicitHeight: viewModel.loading ? 160 : body.implicitHeight
    width: parent ? parent.width : implicitWidth

    QuizScopeSheetViewModel {
        id: viewModel
        courseId: view.arguments && view.arguments.courseId !== undefined ? view.arguments.courseId : -1
        // Once the lectures are there, the start button takes the keyboard.
        onSheetChanged: {
            if (!viewModel.loading && !view.focusPlaced) {
                view.focusPlaced = true
                startButton.forceActiveFocus()
            }
        }
    }

    Item {
        objectName: "scopeLoading"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 160
        visible: viewModel.loading
        BusyIndicator {
            anchors.centerIn: parent
            running: viewModel.loading
        }
    }

    Column {
        id: body
        width: parent.width
        visible: !viewModel.loading

        // Everything but the lecture list, whose height is what is left of the sheet's maximum.
        readonly property real fixedHeight: titleLabel.height + (emptyNote.visible ? emptyNote.height : 0)
                                            + allRow.height + divider.height + buttonArea.height
        Label {
            id: titleLabel
            width: parent.width
            leftPadding: 20
            rightPadding: 20
            bottomPadding: 8
            text: L10n.t.chooseQuizScope
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.titleMedium
            font.weight: Font.Bold
            color: AppTheme.onSurface
        }
        Label {
            id: emptyNote
            objectName: "scopeEmpty"
            width: parent.width
            // Its height is its text's: a Column leaves the hidden note out.
            visible: !viewModel.hasScopes
            leftPadding: 24
            rightPadding: 24
            topPadding: 16
            bottomPadding: 16
            text: L10n.t.noRecordingQuizYet
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.bodyMedium
            lineHeight: 1.3
            color: AppTheme.textSecondary
        }
        LightTileRow {
            id: allRow
            objectName: "scopeAll"
            width: parent.width
            height: visible ? implicitHeight : 0
            visible: viewModel.hasScopes
            leftPadding: 12
            rightPadding: 20
            title: L10n.t.all
            titleWeight: Font.DemiBold
            Accessible.role: Accessible.CheckBox
            Accessible.checkable: true
            Accessible.checked: viewModel.allChosen
            leading: CheckBox {
                checkable: false
                activeFocusOnTab: false
                checked: viewModel.allChosen
                onClicked: viewModel.setAllChosen(!viewModel.allChosen)
            }
            onTapped: viewModel.setAllChosen(!viewModel.allChosen)
        }
        Rectangle {
            id: divider
            x: 16
            width: parent.width - 32
            height: viewModel.hasScopes ? 1 : 0
            visible: viewModel.hasScopes
            color: AppTheme.divider
        }
        ListView {
            id: lectureList
            objectName: "scopeLectures"
            width: parent.width
            height: viewModel.hasScopes ? Math.min(contentHeight, Math.max(64, view.maxHeight - body.fixedHeight)) : 0
            visible: viewModel.hasScopes
            clip: true
            interactive: contentHeight > height
            model: viewModel.lectures
            ScrollBar.vertical: ScrollBar {}
            delegate: LightTileRow {
                id: lectureRow
                required property int index
                required property var recordingId
                required property bool chosen
                required title
                required subtitle
                objectName: "scopeLecture_" + recordingId
                width: ListView.view.width
                leftPadding: 12
                rightPadding: 20
                Accessible.role: Accessible.CheckBox
                Accessible.checkable: true
                Accessible.checked: lectureRow.chosen
                // A row reached with Tab scrolls into view.
                onActiveFocusChanged: if (lectureRow.activeFocus) lectureList.positionViewAtIndex(lectureRow.index, ListView.Contain)
                leading: CheckBox {
                    checkable: false
                    activeFocusOnTab: false
                    checked: lectureRow.chosen
                    onClicked: viewModel.setChosen(lectureRow.recordingId, !lectureRow.chosen)
                }
                onTapped: viewModel.setChosen(lectureRow.recordingId, !lectureRow.chosen)
            }
        }
        Item {
            id: buttonArea
            width: parent.width
            height: startButton.height + 24
            FilledButton {
                id: startButton
                objectName: "scopeStart"
                x: 20
                y: 16
                width: parent.width - 40
                text: viewModel.startLabel
                enabled: viewModel.canStart
                onClicked: view.finished(viewModel.result())
            }
        }
    }
}
