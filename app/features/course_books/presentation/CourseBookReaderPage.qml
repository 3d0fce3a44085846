pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The in-app reader of one material ("/courses/:id/books/:bookId/read"): the text of its file on this
// device in selectable type, or the reason there is none with, for a material that has an online
// address, the button that opens it. The text is loaded once, after the page's first frame.
Page {
    id: page
    objectName: "page_CourseBookReaderPage"

    property string routeKey
    property string pageName
    property var routeArguments: ({})
    property AppRouter router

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

    background: Rectangle { color: AppTheme.pageBackground }

    header: AppBar {
        title: L10n.displayText(viewModel.title)
        showBack: true
        onBackTapped: viewModel.back()
        actions: viewModel.hasReadUrl ? [browserAction] : []
    }

    function spaceLines() {
        TextLineHeight.apply(body.textDocument, 1.5)
    }

    // Whether the page still waits for the first frame of its window.
    property bool waitingForFrame: false

    // After the first frame, so that the page shows at once whatever the file's size.
    function firstFrame() {
        page.Window.window.frameSwapped.disconnect(page.firstFrame)
        page.waitingForFrame = false
        viewModel.load()
    }
    Component.onCompleted: {
        if (page.Window.window) {
            page.waitingForFrame = true
            page.Window.window.frameSwapped.connect(page.firstFrame)
        } else {
            Qt.callLater(viewModel.load)
        }
    }
    Component.onDestruction: {
        if (page.waitingForFrame && page.Window.window)
            page.Window.window.frameSwapped.disconnect(page.firstFrame)
    }

    BusyIndicator {
        objectName: "readerProgress"
        anchors.centerIn: parent
        visible: viewModel.loading
        running: viewModel.loading
    }

    ScrollView {
        id: scroller
        objectName: "readerText"
        anchors.fill: parent
        visible: !viewModel.loading && viewModel.error.length === 0
        contentWidth: availableWidth

        TextEdit {
            id: body
            objectName: "readerBody"
            x: 24
            width: scroller.availableWidth - 48
            topPadding: 20
            bottomPadding: 32
            text: viewModel.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            activeFocusOnTab: true
            wrapMode: TextEdit.Wrap
            // No alignment set: each paragraph follows its own writing direction, also in a mirrored layout.
            font.pointSize: 16
            color: AppTheme.onSurface
            selectionColor: "#B2DFDB"
            selectedTextColor: AppTheme.onSurface
            Accessible.name: viewModel.title
            // Line height 1.5, once the item has taken in its new text.
            onTextChanged: Qt.callLater(page.spaceLines)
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
            font.pixelSize: 16
            color: "#6B7280"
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
