pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// One material ("/courses/:id/books/:bookId"): its title, its line (format, source, where it is kept),
// its description, and the ways on: the in-app reader for a text file on this device, another
// application for any file on this device. The app bar's button deletes it and goes back to the list.
RoutedPage {
    id: page
    objectName: "page_CourseBookDetailPage"

    CourseBookDetailViewModel {
        id: viewModel
        bookId: page.routeArguments.bookId
    }

    AppBarAction {
        id: deleteAction
        objectName: "bookDetailDelete"
        text: L10n.t.deleteLabel
        icon.name: "delete"
        onTriggered: viewModel.deleteBook()
    }

    header: AppBar {
        title: L10n.displayText(viewModel.title)
        showBack: true
        onBackTapped: viewModel.back()
        actions: viewModel.hasBook ? [deleteAction] : []
    }

    LoadStateView {
        anchors.fill: parent
        loading: viewModel.loading
        error: viewModel.error

        Label {
            objectName: "bookMissing"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: viewModel.missing
            text: L10n.t.materialDeleted
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.titleSmall
            color: AppTheme.textSecondary
        }

        ScrollView {
            id: scroller
            objectName: "bookDetail"
            anchors.fill: parent
            visible: viewModel.hasBook
            contentWidth: availableWidth

            Column {
                x: 20
                width: scroller.availableWidth - 40
                topPadding: 20
                bottomPadding: 24
                spacing: 12

                Label {
                    objectName: "bookTitle"
                    width: parent.width
                    text: L10n.displayText(viewModel.title)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.headlineLarge
                    font.weight: Font.Bold
                    color: AppTheme.onSurface
                }

                Label {
                    objectName: "bookSubtitle"
                    width: parent.width
                    text: viewModel.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.textSecondary
                }

                Item {
                    width: 1
                    height: 4
                }

                Label {
                    objectName: "bookDescriptionHeading"
                    width: parent.width
                    visible: viewModel.rationale.length > 0
                    text: L10n.t.description
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.titleSmall
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                }

                Label {
                    objectName: "bookRationale"
                    width: parent.width
                    visible: viewModel.rationale.length > 0
                    text: L10n.displayText(viewModel.rationale)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodyLarge
                    lineHeight: 1.4
                    color: AppTheme.onSurface
                }

                Item {
                    width: 1
                    height: 8
                }

                FilledButton {
                    objectName: "bookReadLocally"
                    width: parent.width
                    visible: viewModel.readable
                    text: L10n.t.readLocally
                    iconName: "menu_book"
                    focus: true
                    onClicked: viewModel.read()
                }

                OutlinedButton {
                    objectName: "bookOpenOther"
                    width: parent.width
                    visible: viewModel.hasLocalFile
                    text: L10n.t.openInOtherApp
                    iconName: "share"
                    onClicked: viewModel.openInOtherApp()
                }
            }
        }
    }
}
