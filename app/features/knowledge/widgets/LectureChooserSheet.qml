pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The sheet that asks which lecture to draw knowledge points from: a heading and one row per lecture (a
// sound-wave icon and its title). A row finishes the sheet with the lecture's id.
// arguments: { lectures: [{ id, title }] }
Column {
    id: chooser

    property var arguments: ({})
    signal finished(var value)

    readonly property var lectures: chooser.arguments && chooser.arguments.lectures ? chooser.arguments.lectures : []

    spacing: 4
    bottomPadding: 8

    Label {
        width: parent.width
        leftPadding: 20
        rightPadding: 20
        bottomPadding: 8
        text: L10n.t.chooseLectureForKnowledge
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.titleMedium
        font.weight: Font.Bold
        color: AppTheme.onSurface
    }

    Repeater {
        model: chooser.lectures
        ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "lectureChoice_" + modelData.id
            width: chooser.width
            focus: index === 0
            leftPadding: 20
            rightPadding: 20
            Accessible.name: modelData.title
            onClicked: chooser.finished(row.modelData.id)
            contentItem: Row {
                spacing: 16
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "graphic_eq"
                    size: 22
                    color: AppTheme.knowledgeAccent
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    width: chooser.width - 40 - 22 - 16
                    text: L10n.displayText(row.modelData.title)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyLarge
                    color: AppTheme.onSurface
                }
            }
        }
    }
}
