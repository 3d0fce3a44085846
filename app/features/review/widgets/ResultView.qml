import QtQuick
import QtQuick.Controls
import Tallowin

// The end of a quiz, centred: a trophy in orange from 80 percent, else a chart in the dark colour; the
// score; when a question was missed, the note that missed points come first next time; and "Finish",
// which reports `finishTapped`.
Item {
    id: result

    property int correct: 0
    property int total: 0
    property int percent: 0
    property bool trophy: false

    signal finishTapped()

    // The button takes the keyboard when the result is shown.
    function focusFinish() {
        finishButton.forceActiveFocus()
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(result.width - 48, 480)
        spacing: 16

        AppIcon {
            objectName: "quizResultIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            name: result.trophy ? "emoji_events" : "insert_chart"
            size: 72
            color: result.trophy ? AppTheme.trophy : AppTheme.primary
        }
        Label {
            objectName: "quizScore"
            width: parent.width
            text: L10n.t.quizScore(result.correct, result.total, result.percent)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.headlineMedium
            font.weight: Font.Bold
            color: AppTheme.onSurface
        }
        Label {
            objectName: "quizMissedNote"
            width: parent.width
            // A full score missed nothing: there is nothing to come first.
            visible: result.correct < result.total
            text: L10n.t.wrongPointsFirst
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.bodyMedium
            color: AppTheme.textSecondary
        }
        FilledButton {
            id: finishButton
            objectName: "quizFinish"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 320)
            text: L10n.t.finish
            onClicked: result.finishTapped()
        }
    }
}
