import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallowin

// The live text of a recording with one sharing switch (reached only by its route,
// "/recording/:id/live"). The switch is the page's own: off whenever the page opens, stored and sent
// nowhere. Cancel goes back.
RoutedPage {
    id: page
    objectName: "page_LiveTextPage"

    LiveTextViewModel {
        id: viewModel
    }

    background: Rectangle { color: AppTheme.pageBackgroundCool }

    header: AppBar {
        title: L10n.t.liveText
        leading: Button {
            objectName: "liveTextCancel"
            implicitWidth: 72
            flat: true
            // Labels read as written (Material would print them in capitals).
            font.capitalization: Font.MixedCase
            text: L10n.t.cancel
            Accessible.name: L10n.t.cancel
            onClicked: viewModel.close()
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        // Only up and down: no horizontal bar lies, unseen, over the content's bottom edge to take its clicks.
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            x: (scroller.availableWidth - width) / 2
            width: Math.min(scroller.availableWidth - 32, 760)
            spacing: 8

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 20
                leftPadding: 4
                rightPadding: 4
                text: L10n.t.toggleControl
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodySmall
                color: AppTheme.textSecondary
            }
            MirelCard {
                Layout.fillWidth: true
                contentItem: RowLayout {
                    spacing: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            objectName: "liveTextState"
                            Layout.fillWidth: true
                            text: viewModel.shared ? L10n.t.shared : L10n.t.notShared
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.titleSmall
                            font.weight: Font.Bold
                            color: AppTheme.onSurface
                        }
                        Label {
                            objectName: "liveTextDescription"
                            Layout.fillWidth: true
                            text: viewModel.shared ? L10n.t.sharedDesc : L10n.t.notSharedDesc
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.bodyMedium
                            color: AppTheme.textSecondary
                        }
                    }
                    Switch {
                        objectName: "liveTextSwitch"
                        checked: viewModel.shared
                        Material.accent: AppTheme.accentBlue
                        Accessible.name: L10n.t.toggleControl
                        onToggled: viewModel.shared = checked
                    }
                }
            }
        }
    }
}
