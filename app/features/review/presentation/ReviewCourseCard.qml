import QtQuick
import Tallowin

// One course of the review tab: a school icon and the course name (bold, one line), the statistics line
// in grey, the due hint (grey, or blue when points are due) and "Start review", enabled once the course
// has questions. A tap on the button reports `startTapped`. Plain items (the kit's card face and light
// button), as the tab's first frame shows every course's card.
Item {
    id: card

    // The row of the review tab's course model.
    required property var courseId
    required property string name

    signal startTapped()
    signal startFocused()

    objectName: "reviewCard_" + courseId
    implicitHeight: column.implicitHeight + 32

    ReviewCourseCardViewModel {
        id: cardModel
        courseId: card.courseId
    }

    CardSurface {
        anchors.fill: parent
    }

    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 8

        Row {
            width: parent.width
            spacing: 12
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "school"
                size: 24
                color: AppTheme.primary
            }
            Text {
                objectName: "reviewCourseName"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 36
                text: L10n.displayText(card.name)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.titleMedium
                font.weight: Font.Bold
                color: AppTheme.onSurface
            }
        }
        Text {
            objectName: "reviewStats_" + card.courseId
            width: parent.width
            text: cardModel.statsLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyMedium
            color: AppTheme.textSecondary
        }
        Text {
            objectName: "reviewDue_" + card.courseId
            width: parent.width
            text: cardModel.dueText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyMedium
            font.weight: cardModel.dueHighlighted ? Font.DemiBold : Font.Normal
            color: cardModel.dueHighlighted ? AppTheme.dueHighlight : AppTheme.textSecondary
        }
        Item {
            width: parent.width
            height: 4
        }
        LightFilledButton {
            objectName: "reviewStart_" + card.courseId
            width: parent.width
            iconName: "play_arrow"
            text: L10n.t.startReview
            Accessible.description: card.name
            enabled: cardModel.canStart
            onActiveFocusChanged: if (activeFocus) card.startFocused()
            onClicked: card.startTapped()
        }
    }
}
