import QtQuick
import QtQuick.Controls
import Tallowin

// One option of a quiz question: a marker (a filled check circle when chosen, an empty circle when not)
// and the option's text. Its `state` colours it: "chosen" dark blue on light blue before the answer is
// submitted; after it, "right" green and "chosenWrong" red; "plain" white with a grey border. Only a row
// that is `interactive` reacts (a tap, Enter or Space report `tapped`). The kit's focus ring goes around
// the row when the keyboard has it.
AbstractButton {
    id: row

    property string optionText
    // "plain", "chosen", "right" or "chosenWrong".
    property string optionState: "plain"
    property bool chosen: false
    property bool interactive: true

    readonly property color fillColor: optionState === "chosen" ? AppTheme.selectionFill
                                     : optionState === "right" ? AppTheme.correctContainer
                                     : optionState === "chosenWrong" ? AppTheme.dangerContainer : "white"
    readonly property color borderColor: optionState === "chosen" ? AppTheme.primary
                                       : optionState === "right" ? AppTheme.correct
                                       : optionState === "chosenWrong" ? AppTheme.danger : AppTheme.outlineVariant

    signal tapped()

    activeFocusOnTab: row.interactive
    hoverEnabled: row.interactive
    padding: 14
    leftPadding: 14
    rightPadding: 16
    implicitHeight: Math.max(52, implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.RadioButton
    Accessible.name: row.optionText
    Accessible.checkable: true
    Accessible.checked: row.chosen
    onClicked: if (row.interactive) row.tapped()

    background: Rectangle {
        radius: 12
        color: row.fillColor
        border.width: row.optionState === "plain" ? 1 : 2
        border.color: row.borderColor
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "black"
            opacity: row.interactive && row.down ? 0.06 : (row.interactive && row.hovered ? 0.02 : 0)
        }
        // Around the row, clear of its border, which already takes the primary colour when chosen.
        FocusRing {
            anchors.margins: -4
            radius: 16
            shown: row.visualFocus
        }
    }

    contentItem: Row {
        spacing: 12
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: row.chosen ? "check_circle" : "radio_button_unchecked"
            size: 22
            color: row.optionState === "right" ? AppTheme.correct
                 : row.optionState === "chosenWrong" ? AppTheme.danger
                 : row.chosen ? AppTheme.primary : AppTheme.textHint
        }
        Label {
            objectName: "quizOptionText"
            anchors.verticalCenter: parent.verticalCenter
            width: row.availableWidth - 34
            text: L10n.displayText(row.optionText)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyLarge
            color: AppTheme.onSurface
        }
    }
}
