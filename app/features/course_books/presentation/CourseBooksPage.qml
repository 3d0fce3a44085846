pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// A course's related materials ("/courses/:id/books"): what they are for, the upload button with the
// running upload's busy row, and one tile per material, newest first, each leading to its detail and
// offering its deletion in its menu.
RoutedPage {
    id: page
    objectName: "page_CourseBooksPage"

    CourseBooksViewModel {
        id: viewModel
        courseId: page.routeArguments.courseId
    }

    header: AppBar {
        title: L10n.displayText(viewModel.title)
        showBack: true
        onBackTapped: viewModel.back()
    }

    LoadStateView {
        anchors.fill: parent
        loading: viewModel.books.loading
        error: viewModel.books.error

        ScrollView {
            id: scroller
            objectName: "booksList"
            anchors.fill: parent
            contentWidth: availableWidth
            // Only up and down: no horizontal bar lies, unseen, over the content's bottom edge to take its clicks.
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            Column {
                id: column
                width: scroller.availableWidth
                topPadding: 16
                bottomPadding: 24
                spacing: 12

                Label {
                    objectName: "booksDescription"
                    x: 16
                    width: parent.width - 32
                    text: L10n.t.materialsPageDesc
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodySmall
                    lineHeight: 1.3
                    color: AppTheme.textSecondary
                }

                FilledButton {
                    objectName: "booksUpload"
                    x: 16
                    width: parent.width - 32
                    text: L10n.t.uploadLocalFile
                    iconName: "upload_file"
                    enabled: !viewModel.busy
                    focus: true
                    onClicked: viewModel.upload()
                }

                Row {
                    objectName: "booksBusy"
                    x: 16
                    width: parent.width - 32
                    spacing: 10
                    visible: viewModel.busy
                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 20
                        implicitHeight: 20
                        padding: 0
                        running: viewModel.busy
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 30
                        text: viewModel.busyText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.bodyMedium
                        color: AppTheme.onSurface
                    }
                }

                Label {
                    objectName: "booksEmpty"
                    x: 16
                    width: parent.width - 32
                    visible: viewModel.books.count === 0
                    topPadding: 16
                    text: L10n.t.noMaterialsUpload
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.bodyLarge
                    color: AppTheme.textSecondary
                }

                Repeater {
                    model: viewModel.books
                    MaterialTile {
                        id: tile
                        x: 16
                        width: column.width - 32
                        // A tile reached with Tab scrolls into view.
                        onActiveFocusChanged: {
                            if (tile.activeFocus) {
                                const flick = scroller.contentItem as Flickable
                                const top = tile.y - 8
                                const bottom = tile.y + tile.height + 8 - flick.height
                                if (flick.contentY > top)
                                    flick.contentY = top
                                else if (flick.contentY < bottom)
                                    flick.contentY = bottom
                            }
                        }
                        onTapped: viewModel.openBook(tile.bookId)
                        onDeleteChosen: viewModel.deleteBook(tile.bookId)
                    }
                }
            }
        }
    }
}
