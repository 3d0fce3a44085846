import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The member account at the top of the Me tab: an avatar letter, the member's name and e-mail address
// and a button to the account page; signed out, "Not signed in" with the buttons to sign in and to
// register. Everything it shows comes from AccountCardViewModel.
MirelCard {
    id: card

    objectName: "accountCard"

    AccountCardViewModel {
        id: viewModel
    }

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            Rectangle {
                implicitWidth: 52
                implicitHeight: 52
                radius: 26
                color: AppTheme.primary
                Label {
                    objectName: "accountInitial"
                    anchors.centerIn: parent
                    text: viewModel.initial
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.headlineMedium
                    font.weight: Font.Bold
                    color: "white"
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "accountTitle"
                    Layout.fillWidth: true
                    text: viewModel.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    // Follows the layout's direction (a name in Latin letters sits by the avatar in Arabic).
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.titleMedium
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                }
                Label {
                    objectName: "accountEmail"
                    Layout.fillWidth: true
                    visible: viewModel.signedIn
                    text: viewModel.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.bodySmall
                    color: AppTheme.textSecondary
                }
            }

            ToolButton {
                objectName: "cardSettings"
                visible: viewModel.signedIn
                Accessible.name: L10n.t.accountSettings
                HoverTip { text: L10n.t.accountSettings }
                contentItem: AppIcon { name: "chevron_right"; color: AppTheme.textSecondary }
                onClicked: viewModel.openAccount()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: !viewModel.signedIn
            spacing: 12
            FilledButton {
                objectName: "cardSignIn"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                fillColor: AppTheme.primary
                text: L10n.t.signIn
                onClicked: viewModel.signIn()
            }
            OutlinedButton {
                objectName: "cardRegister"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: L10n.t.registerAccount
                onClicked: viewModel.registerAccount()
            }
        }
    }
}
