import QtQuick
import QtQuick.Controls
import Tallowin

// A lecture's diagram at its natural size: the decoded picture, else the structure, else a box 640 x 200
// saying that the diagram cannot be displayed. It follows the model, so a new picture redraws at once.
Item {
    id: art

    property LectureDiagramModel diagram: null
    // Lines shown of each text of a structure (0: all); see LectureDiagramCanvas.lineLimit.
    property int lineLimit: 0
    readonly property string kind: diagram ? diagram.kind : "unavailable"

    implicitWidth: kind === "picture" ? picture.implicitWidth : (kind === "structure" ? canvas.implicitWidth : 640)
    implicitHeight: kind === "picture" ? picture.implicitHeight : (kind === "structure" ? canvas.implicitHeight : 200)

    DiagramPicture {
        id: picture
        objectName: "diagramPicture"
        anchors.fill: parent
        visible: art.kind === "picture"
        diagram: art.diagram
    }

    LectureDiagramCanvas {
        id: canvas
        objectName: "diagramCanvas"
        visible: art.kind === "structure"
        title: visible ? art.diagram.title : ""
        rows: visible ? art.diagram.rows : []
        lineLimit: art.lineLimit
    }

    Label {
        objectName: "diagramUnavailable"
        anchors.fill: parent
        anchors.margins: 16
        visible: art.kind === "unavailable"
        text: L10n.t.diagramUnavailable
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: AppTheme.titleLarge
        color: AppTheme.textSecondary
    }
}
