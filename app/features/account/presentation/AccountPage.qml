import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// "/me/account": the member account (sign-in, or the member with sign-out and deactivation), the linked
// ChatGPT sign-in, where data is kept and the consents to send data to AI services, the privacy policy
// and terms of use, and the deletion of all local data. Everything it does goes through
// AccountPageViewModel.
RoutedPage {
    id: page
    objectName: "page_" + pageName

    AccountPageViewModel {
        id: viewModel
    }

    header: AppBar {
        title: L10n.t.account
        showBack: viewModel.canGoBack
        onBackTapped: viewModel.back()
    }

    focus: true
    Keys.onEscapePressed: viewModel.back()

    Component.onCompleted: viewModel.start()

    Flickable {
        id: scroller
        objectName: "accountScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: list.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: list
            width: Math.min(640, scroller.width - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            spacing: 8

            MirelSectionHeader {
                Layout.fillWidth: true
                title: L10n.t.memberAccount
                font.weight: Font.Bold
                leftPadding: 4
            }
            AccountTile {
                objectName: "accountSignInTile"
                Layout.fillWidth: true
                visible: !viewModel.signedIn
                iconName: "login"
                title: L10n.t.signInOrRegister
                hasAction: true
                onTapped: viewModel.signIn()
            }
            AccountTile {
                objectName: "accountMember"
                Layout.fillWidth: true
                visible: viewModel.signedIn
                iconName: "verified_user"
                title: viewModel.memberTitle
                subtitle: viewModel.memberEmail
            }
            AccountTile {
                objectName: "accountSignOut"
                Layout.fillWidth: true
                visible: viewModel.signedIn
                iconName: "logout"
                title: L10n.t.signOut
                hasAction: true
                onTapped: viewModel.logoutMember()
            }
            AccountTile {
                objectName: "accountDeactivate"
                Layout.fillWidth: true
                visible: viewModel.signedIn
                iconName: "person_remove"
                title: L10n.t.deactivateAccount
                subtitle: L10n.t.deactivateSubtitle
                hasAction: true
                onTapped: viewModel.deleteMember()
            }

            MirelSectionHeader {
                Layout.fillWidth: true
                title: L10n.t.linkedAccounts
                font.weight: Font.Bold
                leftPadding: 4
            }
            AccountTile {
                objectName: "chatgptTile"
                Layout.fillWidth: true
                iconName: "account_circle"
                title: L10n.t.chatgptSubscription
                subtitle: viewModel.chatGptSubtitle
                trailing: viewModel.chatGptTrailing
                hasAction: true
                onTapped: viewModel.chatGptTapped()
            }
            AccountNote {
                Layout.fillWidth: true
                leftPadding: 4
                text: L10n.t.chatgptCredentialNote
            }

            MirelSectionHeader {
                Layout.fillWidth: true
                title: L10n.t.dataAndPrivacy
                font.weight: Font.Bold
                leftPadding: 4
            }
            AccountTile {
                objectName: "dataLocationTile"
                Layout.fillWidth: true
                iconName: "phone_android"
                title: L10n.t.dataLocation
                subtitle: L10n.t.dataLocationDesc
            }
            AccountTile {
                objectName: "consentTile"
                Layout.fillWidth: true
                iconName: "cloud_upload"
                title: L10n.t.aiDataConsent
                subtitle: viewModel.consentSubtitle
                trailing: viewModel.consentWithdrawable ? L10n.t.revoke : ""
                hasAction: viewModel.consentWithdrawable
                onTapped: viewModel.revokeConsents()
            }
            AccountTile {
                objectName: "privacyTile"
                Layout.fillWidth: true
                iconName: "privacy_tip"
                title: L10n.t.privacyPolicy
                hasAction: true
                onTapped: viewModel.open(viewModel.privacyPolicyUrl)
            }
            AccountTile {
                objectName: "termsTile"
                Layout.fillWidth: true
                iconName: "description"
                title: L10n.t.termsOfUse
                hasAction: true
                onTapped: viewModel.open(viewModel.termsOfUseUrl)
            }

            MirelSectionHeader {
                Layout.fillWidth: true
                title: L10n.t.deleteData
                font.weight: Font.Bold
                leftPadding: 4
            }
            OutlinedButton {
                objectName: "deleteAllData"
                Layout.fillWidth: true
                strokeColor: AppTheme.error
                labelColor: AppTheme.error
                iconName: "delete_forever"
                enabled: !viewModel.deleting
                text: viewModel.deleting ? L10n.t.deleting : L10n.t.deleteAllData
                onClicked: viewModel.deleteAll()
            }
            AccountNote {
                Layout.fillWidth: true
                leftPadding: 4
                text: L10n.t.deleteAllDataNote
            }
        }
    }
}
