pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// One quiz ("/review/quiz/:courseId"): the questions one at a time (the kind and the question in a card,
// the options as rows), "Submit answer", then the feedback with the explanation and the way on, and at
// the end the score. The back arrow and "Finish" leave the quiz.
RoutedPage {
    id: page
    objectName: "page_QuizSessionPage"

    QuizSessionViewModel {
        id: viewModel
        routeArguments: page.routeArguments
        // The keyboard follows the quiz: the first option of a new question, the way on after an answer,
        // "Finish" on the result.
        onSessionChanged: Qt.callLater(page.placeFocus)
    }

    property int focusedPosition: -1
    property bool focusedAnswered: false

    function placeFocus() {
        if (viewModel.showingResult) {
            if (page.focusedPosition !== viewModel.total) {
                page.focusedPosition = viewModel.total
                resultView.focusFinish()
            }
        } else if (viewModel.showingQuestion) {
            if (page.focusedPosition === viewModel.position && page.focusedAnswered === viewModel.answered)
                return
            page.focusedPosition = viewModel.position
            page.focusedAnswered = viewModel.answered
            if (viewModel.answered) {
                nextButton.forceActiveFocus()
            } else {
                const first = optionRepeater.itemAt(0)
                if (first)
                    first.forceActiveFocus()
                scroller.contentItem.contentY = 0
            }
        }
    }

    header: AppBar {
        title: viewModel.title
        showBack: true
        onBackTapped: viewModel.leave()
    }

    LoadStateView {
        anchors.fill: parent
        loading: viewModel.loading
        error: viewModel.error

        Label {
            objectName: "quizEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: viewModel.empty
            text: L10n.t.noQuestionsYet
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.titleSmall
            lineHeight: 1.3
            color: AppTheme.textSecondary
        }

        ScrollView {
            id: scroller
            objectName: "quizQuestion"
            anchors.fill: parent
            visible: viewModel.showingQuestion
            contentWidth: availableWidth

            Column {
                id: column
                x: (scroller.availableWidth - width) / 2
                width: Math.min(scroller.availableWidth - 32, 760)
                topPadding: 16
                bottomPadding: 24
                spacing: 12

                MirelCard {
                    width: parent.width
                    contentItem: Column {
                        spacing: 10
                        Label {
                            objectName: "quizKind"
                            width: parent.width
                            text: viewModel.kindLabel
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.bodySmall
                            font.weight: Font.DemiBold
                            color: AppTheme.primary
                        }
                        Label {
                            objectName: "quizQuestionText"
                            width: parent.width
                            text: L10n.displayText(viewModel.questionText)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.titleMedium
                            font.weight: Font.DemiBold
                            lineHeight: 1.2
                            color: AppTheme.onSurface
                        }
                    }
                }

                Repeater {
                    id: optionRepeater
                    model: viewModel.options
                    OptionRow {
                        id: option
                        required property int optionIndex
                        required optionText
                        required optionState
                        required chosen
                        objectName: "quizOption_" + option.optionIndex
                        width: column.width
                        interactive: !viewModel.answered
                        onTapped: viewModel.choose(option.optionIndex)
                    }
                }

                FilledButton {
                    objectName: "quizSubmit"
                    width: parent.width
                    visible: !viewModel.answered
                    text: L10n.t.submitAnswer
                    enabled: viewModel.canSubmit
                    onClicked: viewModel.submit()
                }

                Rectangle {
                    objectName: "quizFeedback"
                    width: parent.width
                    height: feedbackColumn.implicitHeight + 28
                    visible: viewModel.answered
                    radius: 12
                    color: viewModel.lastCorrect ? AppTheme.correctContainer : AppTheme.dangerContainer
                    border.color: viewModel.lastCorrect ? AppTheme.correct : AppTheme.danger
                    Column {
                        id: feedbackColumn
                        x: 16
                        y: 14
                        width: parent.width - 32
                        spacing: 8
                        Label {
                            objectName: "quizFeedbackText"
                            width: parent.width
                            text: viewModel.lastCorrect ? L10n.t.answerCorrect : L10n.t.answerWrong
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.titleSmall
                            font.weight: Font.Bold
                            color: viewModel.lastCorrect ? AppTheme.correct : AppTheme.danger
                        }
                        Label {
                            objectName: "quizExplanation"
                            width: parent.width
                            visible: viewModel.explanation.length > 0
                            text: L10n.displayText(viewModel.explanation)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.bodyMedium
                            lineHeight: 1.25
                            color: AppTheme.onSurface
                        }
                    }
                }

                FilledButton {
                    id: nextButton
                    objectName: "quizNext"
                    width: parent.width
                    visible: viewModel.answered
                    text: viewModel.isLastQuestion ? L10n.t.seeScore : L10n.t.nextQuestion
                    onClicked: viewModel.next()
                }
            }
        }

        ResultView {
            id: resultView
            objectName: "quizResult"
            anchors.fill: parent
            visible: viewModel.showingResult
            correct: viewModel.correctCount
            total: viewModel.total
            percent: viewModel.percent
            trophy: viewModel.trophy
            onFinishTapped: viewModel.leave()
        }
    }
}
