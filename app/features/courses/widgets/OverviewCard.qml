import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The course hub's figures side by side, each a number above a small label: the lectures, the quiz
// questions (a button from one question on, reporting `quizTapped`), the materials (always a button,
// reporting `materialsTapped`) and the knowledge map's nodes (always a button, reporting `mapTapped`).
MirelCard {
    id: card

    property int lectureCount: 0
    property int questionCount: 0
    property int materialCount: 0
    property int nodeCount: 0
    property bool quizTappable: false

    signal quizTapped()
    signal materialsTapped()
    signal mapTapped()

    padding: 8

    component Figure: AbstractButton {
        id: figure
        property int value: 0
        property string label
        property bool tappable: true
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        enabled: figure.tappable
        activeFocusOnTab: figure.tappable
        hoverEnabled: figure.tappable
        padding: 8
        Accessible.name: figure.label + " " + figure.value
        background: Rectangle {
            radius: 10
            color: figure.tappable && (figure.down || figure.hovered) ? AppTheme.surfacePressed : "transparent"
            border.width: figure.visualFocus ? 2 : 0
            border.color: AppTheme.primary
        }
        contentItem: Column {
            spacing: 2
            Label {
                width: parent.width
                text: String(figure.value)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.headlineLarge
                font.weight: Font.Bold
                color: figure.tappable ? AppTheme.primary : AppTheme.onSurface
            }
            Label {
                width: parent.width
                text: figure.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.bodySmall
                color: AppTheme.textSecondary
            }
        }
    }

    contentItem: RowLayout {
        spacing: 4
        Figure {
            objectName: "hubLectureFigure"
            value: card.lectureCount
            label: L10n.t.statLectures
            tappable: false
        }
        Figure {
            objectName: "hubQuizFigure"
            value: card.questionCount
            label: L10n.t.statQuizzes
            tappable: card.quizTappable
            onClicked: card.quizTapped()
        }
        Figure {
            objectName: "hubMaterialsFigure"
            value: card.materialCount
            label: L10n.t.relatedMaterials
            onClicked: card.materialsTapped()
        }
        Figure {
            objectName: "hubMapFigure"
            value: card.nodeCount
            label: L10n.t.knowledgeMap
            onClicked: card.mapTapped()
        }
    }
}
