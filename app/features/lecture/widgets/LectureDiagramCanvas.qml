pragma ComponentBehavior: Bound
import QtQuick
import Tallowin

// A lecture diagram's structure drawn in a column 640 wide: the title on a dark pill (when there is one)
// and the numbered nodes in rows of two, in list order, joined by down arrows between the rows and a right
// arrow between the two nodes of a row. Both nodes of a row take the height of the taller one.
Column {
    id: canvas

    property string title
    // The rows of the diagram model: {arrowAbove, first, second}, each node {number, title, points,
    // colorIndex}; second is null for an odd last node.
    property var rows: []
    // At most this many lines of each text (the title and every node's title and point), the rest elided;
    // 0 shows every line. The page's small preview sets it, so that a diagram with long texts is not laid
    // out whole (thousands of wrapped lines) only to be scaled down into a card 170 high.
    property int lineLimit: 0
    readonly property int shownLines: lineLimit > 0 ? lineLimit : 2147483647
    readonly property int elision: lineLimit > 0 ? Text.ElideRight : Text.ElideNone

    width: 640
    spacing: 6

    // A node's box: colour, number badge, title and points. The colour marks the node and nothing else.
    component NodeBox: Rectangle {
        id: box

        property var node: null
        // The box's own height, before a row stretches it to its neighbour's.
        readonly property real naturalHeight: content.implicitHeight + 28
        readonly property var colours: AppTheme.diagramPalette
        readonly property color tint: node ? colours[node.colorIndex % colours.length] : AppTheme.diagramPalette[0]

        radius: 16
        border.width: 2
        border.color: tint
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.08)

        Column {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 8

            Item {
                width: parent.width
                height: Math.max(badge.height, nodeTitle.implicitHeight)

                Rectangle {
                    id: badge
                    anchors.left: parent.left
                    width: 28
                    height: 28
                    radius: 14
                    color: box.tint
                    Text {
                        anchors.centerIn: parent
                        text: box.node ? box.node.number : ""
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: AppTheme.bodyMedium
                        font.bold: true
                    }
                }

                Text {
                    id: nodeTitle
                    objectName: "diagramNodeTitle"
                    anchors.left: badge.right
                    anchors.right: parent.right
                    anchors.leftMargin: 10
                    text: box.node ? L10n.displayText(box.node.title) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: canvas.shownLines
                    elide: canvas.elision
                    color: box.tint
                    font.pixelSize: AppTheme.headlineSmall
                    font.weight: Font.Black
                }
            }

            Repeater {
                model: box.node ? box.node.points : []
                Text {
                    required property string modelData
                    objectName: "diagramNodePoint"
                    width: content.width
                    text: "• " + L10n.displayText(modelData)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: canvas.shownLines
                    elide: canvas.elision
                    color: AppTheme.textStrong
                    font.pixelSize: AppTheme.titleSmall
                }
            }
        }
    }

    Rectangle {
        objectName: "diagramTitlePill"
        visible: canvas.title !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(canvas.width, diagramTitle.implicitWidth + 48)
        height: diagramTitle.height + 24
        radius: height / 2
        color: AppTheme.primary

        Text {
            id: diagramTitle
            objectName: "diagramTitle"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, canvas.width - 48)
            text: L10n.displayText(canvas.title)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: canvas.shownLines
            elide: canvas.elision
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: AppTheme.headlineLarge
            font.weight: Font.Black
        }
    }

    Repeater {
        model: canvas.rows

        Column {
            id: rowColumn
            required property var modelData
            required property int index
            objectName: "diagramRow" + index
            width: canvas.width
            spacing: 6

            AppIcon {
                objectName: "diagramArrowAbove"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: rowColumn.modelData.arrowAbove
                name: "arrow_downward"
                size: 28
                color: AppTheme.textHint
            }

            Row {
                id: rowBoxes
                readonly property real rowHeight: Math.max(firstBox.naturalHeight,
                                                           secondBox.visible ? secondBox.naturalHeight : 0)
                width: canvas.width

                NodeBox {
                    id: firstBox
                    width: 306
                    height: rowBoxes.rowHeight
                    node: rowColumn.modelData.first
                }
                Item {
                    width: 28
                    height: rowBoxes.rowHeight
                    AppIcon {
                        objectName: "diagramArrowBeside"
                        anchors.centerIn: parent
                        visible: rowColumn.modelData.second !== null && rowColumn.modelData.second !== undefined
                        name: "arrow_forward"
                        size: 22
                        color: AppTheme.textHint
                    }
                }
                NodeBox {
                    id: secondBox
                    width: 306
                    height: rowBoxes.rowHeight
                    visible: rowColumn.modelData.second !== null && rowColumn.modelData.second !== undefined
                    node: visible ? rowColumn.modelData.second : null
                }
            }
        }
    }
}
