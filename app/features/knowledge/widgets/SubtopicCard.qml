pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// One subtopic of a knowledge map: its title in bold and its points as chips, wrapped over as many rows
// as needed. A suggested subtopic is faded with a thin teal outline and has a check and a cross after
// its title; an accepted one is drawn in full without them.
Rectangle {
    id: card

    // Required, so that a list's rows of the same names fill them.
    required property var nodeId
    required property string title
    required property bool suggested
    // Maps: nodeId, title, suggested, timeText, label, percent.
    required property var leaves

    signal confirmTapped()
    signal deleteTapped()
    signal leafTapped(var leafId)
    signal leafLongPressed(var leafId)
    signal leafConfirmTapped(var leafId)
    signal leafDeleteTapped(var leafId)
    // The keyboard reached `item` (one of the card's buttons, or a chip or a chip's button): a list
    // scrolls it into view.
    signal itemFocused(Item item)

    implicitHeight: column.implicitHeight + 32
    radius: 18
    color: AppTheme.cardBackground
    border.width: suggested ? 1 : 0
    border.color: AppTheme.knowledgeAccent
    opacity: suggested ? 0.75 : 1

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        Row {
            id: titleRow
            width: parent.width
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (card.suggested ? 2 * 36 + 2 * parent.spacing : 0)
                text: L10n.displayText(card.title)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.titleSmall
                font.weight: Font.Bold
                color: AppTheme.onSurface
            }
            // The check and the cross of a suggested subtopic, built only for one.
            Repeater {
                model: card.suggested ? 1 : 0
                Row {
                    y: (titleRow.height - height) / 2
                    spacing: 4
                    ToolButton {
                        id: confirmButton
                        objectName: "subtopicConfirm_" + card.nodeId
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 36
                        implicitHeight: 36
                        padding: 6
                        Accessible.name: L10n.t.confirm
                        HoverTip { text: L10n.t.confirm }
                        onClicked: card.confirmTapped()
                        onActiveFocusChanged: if (confirmButton.activeFocus) card.itemFocused(confirmButton)
                        contentItem: AppIcon { name: "check_circle"; size: 22; color: AppTheme.success }
                    }
                    ToolButton {
                        id: deleteButton
                        objectName: "subtopicDelete_" + card.nodeId
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 36
                        implicitHeight: 36
                        padding: 6
                        Accessible.name: L10n.t.deleteLabel
                        HoverTip { text: L10n.t.deleteLabel }
                        onClicked: card.deleteTapped()
                        onActiveFocusChanged: if (deleteButton.activeFocus) card.itemFocused(deleteButton)
                        contentItem: AppIcon { name: "close"; size: 22; color: AppTheme.destructive }
                    }
                }
            }
        }

        Flow {
            width: parent.width
            visible: card.leaves.length > 0
            spacing: 8
            Repeater {
                model: card.leaves
                LeafChip {
                    id: leafChip
                    required property var modelData
                    nodeId: modelData.nodeId
                    title: L10n.displayText(modelData.title)
                    suggested: modelData.suggested
                    timeText: modelData.timeText
                    label: modelData.label
                    percent: modelData.percent
                    onClicked: card.leafTapped(modelData.nodeId)
                    onLongPressed: card.leafLongPressed(modelData.nodeId)
                    onConfirmTapped: card.leafConfirmTapped(modelData.nodeId)
                    onDeleteTapped: card.leafDeleteTapped(modelData.nodeId)
                    onFocusedInside: card.itemFocused(leafChip)
                }
            }
        }
    }
}
