pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The in-app reader of one material ("/courses/:id/books/:bookId/read"): the text of its file on this
// device in selectable type, or the reason there is none with, for a material that has an online
// address, the button that opens it. The text is loaded once, after the page's first frame.
RoutedPage {
    id: page
    objectName: "page_CourseBookReaderPage"

    CourseBookReaderViewModel {
        id: viewModel
        bookId: page.routeArguments.bookId
    }

    AppBarAction {
        id: browserAction
        objectName: "readerOpenBrowser"
        text: L10n.t.openInBrowser
        icon.name: "open_in_browser"
        onTriggered: viewModel.openReadUrl()
    }

    header: AppBar {
        title: L10n.displayText(viewModel.title)
        showBack: true
        onBackTapped: viewModel.back()
        actions: viewModel.hasReadUrl ? [browserAction] : []
    }

    // Whether the page still waits for the first frame of its window.
    readonly property bool waitingForFrame: firstFrame.pending

    // After the first frame, so that the page shows at once whatever the file's size.
    NextFrame {
        id: firstFrame
        window: page.Window.window
        onFrame: viewModel.load()
    }
    Component.onCompleted: firstFrame.request()

    BusyIndicator {
        objectName: "readerProgress"
        anchors.centerIn: parent
        visible: viewModel.loading
        running: viewModel.loading
    }

    // The text in pieces of at most a couple of thousand characters, one row each, laid out as they
    // scroll into view: the UI thread never lays out more than a few pieces at a time, whatever the
    // file's size. Each piece is selectable on its own.
    ListView {
        id: reader
        objectName: "readerText"
        anchors.fill: parent
        visible: !viewModel.loading && viewModel.error.length === 0
        clip: true
        model: viewModel.pieces
        topMargin: 20
        bottomMargin: 32
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        Accessible.name: viewModel.title
        ScrollBar.vertical: ScrollBar {}

        // The keys scroll the text as in a document (a piece can be many lines tall, so the list's own
        // keys, which step from row to row, would skip them): a line with the arrows, a screen with Page
        // Up and Page Down, the ends with Home and End.
        keyNavigationEnabled: false
        function scrollBy(distance) {
            const top = reader.originY - reader.topMargin
            const bottom = Math.max(top, reader.originY + reader.contentHeight + reader.bottomMargin - reader.height)
            reader.contentY = Math.max(top, Math.min(reader.contentY + distance, bottom))
        }
        Keys.onUpPressed: reader.scrollBy(-40)
        Keys.onDownPressed: reader.scrollBy(40)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_PageUp) {
                reader.scrollBy(-reader.height * 0.9)
            } else if (event.key === Qt.Key_PageDown) {
                reader.scrollBy(reader.height * 0.9)
            } else if (event.key === Qt.Key_Home) {
                reader.positionViewAtBeginning()
            } else if (event.key === Qt.Key_End) {
                reader.positionViewAtEnd()
            } else {
                return
            }
            event.accepted = true
        }

        delegate: TextEdit {
            id: pieceItem
            required property string piece
            required property int index
            objectName: "readerPiece_" + index
            x: 24
            width: reader.width - 48
            text: pieceItem.piece
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            wrapMode: TextEdit.Wrap
            // No alignment set: each paragraph follows its own writing direction, also in a mirrored layout.
            font.pointSize: AppTheme.readingPointSize
            color: AppTheme.onSurface
            selectionColor: AppTheme.readerSelection
            selectedTextColor: AppTheme.onSurface
            // Line height 1.5 on the piece's own paragraphs.
            Component.onCompleted: TextLineHeight.apply(pieceItem.textDocument, 1.5)
        }
    }

    Column {
        objectName: "readerError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 20
        visible: !viewModel.loading && viewModel.error.length > 0

        Label {
            objectName: "readerErrorText"
            width: parent.width
            text: viewModel.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.titleSmall
            color: AppTheme.textSecondary
        }

        FilledButton {
            objectName: "readerOpenOnline"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: viewModel.hasReadUrl
            text: L10n.t.openOnline
            iconName: "open_in_new"
            onClicked: viewModel.openReadUrl()
        }
    }
}
