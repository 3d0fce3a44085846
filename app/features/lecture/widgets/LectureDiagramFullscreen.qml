import QtQuick
import Tallowin

// The diagram on a white page under the app bar ("Course diagram" with a back button), fitted to the
// page with a 12 margin and centred. Pinch or the mouse wheel zooms (1 to 4 times the fitted size);
// dragging pans a zoomed diagram.
Rectangle {
    id: page

    property LectureDiagramModel diagram: null

    signal backTapped()

    color: "white"

    AppBar {
        id: appBar
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.t.courseDiagram
        showBack: true
        onBackTapped: page.backTapped()
    }

    // Holds the zoom factor that the pinch and the wheel change.
    Item {
        id: zoom
        readonly property real minimum: 1
        readonly property real maximum: 4
        function by(factor) {
            zoom.scale = Math.max(zoom.minimum, Math.min(zoom.maximum, zoom.scale * factor))
        }
        visible: false
    }

    Flickable {
        id: view
        objectName: "diagramZoomView"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        readonly property real fitScale: Math.min((width - 24) / art.implicitWidth, (height - 24) / art.implicitHeight)
        contentWidth: Math.max(width, art.implicitWidth * art.scale + 24)
        contentHeight: Math.max(height, art.implicitHeight * art.scale + 24)

        Item {
            width: view.contentWidth
            height: view.contentHeight

            LectureDiagramArt {
                id: art
                anchors.centerIn: parent
                width: implicitWidth
                height: implicitHeight
                diagram: page.diagram
                scale: Math.max(view.fitScale, 0.01) * zoom.scale
            }
        }

        PinchHandler {
            target: zoom
            minimumScale: zoom.minimum
            maximumScale: zoom.maximum
            xAxis.enabled: false
            yAxis.enabled: false
            minimumRotation: 0
            maximumRotation: 0
        }

        WheelHandler {
            onWheel: event => zoom.by(event.angleDelta.y > 0 ? 1.2 : 1 / 1.2)
        }
    }
}
