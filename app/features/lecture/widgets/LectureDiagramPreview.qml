pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The diagram as a white card 170 high across the width, the art fitted inside an 8 margin with a small
// expand icon in its corner. A tap (or Enter / Space) opens the full-screen view above the page's pages;
// its back button and Escape close it.
AbstractButton {
    id: preview

    property LectureDiagramModel diagram: null
    readonly property bool fullscreenOpen: fullscreen.opened
    // The full-screen view is made at its first opening and kept (with its zoom) after that.
    property bool fullscreenMade: false

    objectName: "diagramPreview"
    implicitHeight: 170
    activeFocusOnTab: true
    Accessible.name: L10n.t.courseDiagram
    Accessible.role: Accessible.Button

    onClicked: {
        preview.fullscreenMade = true
        fullscreen.open()
    }

    background: Rectangle {
        radius: 18
        color: "white"
        border.width: preview.visualFocus ? 2 : 1
        border.color: preview.visualFocus ? AppTheme.primary : AppTheme.shade
    }

    contentItem: Item {
        clip: true

        LectureDiagramArt {
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            diagram: preview.diagram
            // A card 170 high shows the diagram's shape; its whole texts are in the full-screen view.
            lineLimit: 4
            scale: Math.min((parent.width - 16) / implicitWidth, (parent.height - 16) / implicitHeight)
        }

        AppIcon {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            name: "open_in_full"
            size: 18
            color: AppTheme.textHint
        }
    }

    Popup {
        id: fullscreen
        ClosingGuard.active: true
        objectName: "diagramFullscreenPopup"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape

        Repeater {
            model: preview.fullscreenMade ? 1 : 0
            LectureDiagramFullscreen {
                anchors.fill: parent
                diagram: preview.diagram
                onBackTapped: fullscreen.close()
            }
        }
    }
}
