pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The fourth tab: the account card, the learning-ability card and the settings rows (AI settings, the
// three languages, the speech settings sheets, the account page), on one scrolling page.
RoutedPage {
    id: page
    objectName: "page_LearnerPage"

    LearnerViewModel {
        id: viewModel
    }

    header: AppBar {
        title: L10n.t.tabMe
    }

    Flickable {
        id: list
        objectName: "meList"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: (list.width - width) / 2
            y: 16
            width: Math.min(list.width - 32, 760)
            spacing: 12

            AccountCard {
                width: parent.width
            }

            AbilityCard {
                objectName: "abilityCard"
                width: parent.width
            }

            Column {
                objectName: "meSettings"
                width: parent.width
                spacing: 1

                SettingsTile {
                    id: meAiSettings
                    objectName: "meAiSettings"
                    width: parent.width
                    iconName: "smart_toy"
                    title: L10n.t.aiSettings
                    onActiveFocusChanged: if (meAiSettings.activeFocus) ScrollIntoView.reveal(list, meAiSettings, 16)
                    onTapped: viewModel.openAiSettings()
                }
                SettingsTile {
                    id: meAppLanguage
                    objectName: "meAppLanguage"
                    width: parent.width
                    iconName: "language"
                    title: L10n.t.appLanguage
                    value: viewModel.appLanguage
                    onActiveFocusChanged: if (meAppLanguage.activeFocus) ScrollIntoView.reveal(list, meAppLanguage, 16)
                    onTapped: viewModel.pickAppLanguage()
                }
                SettingsTile {
                    id: meSttLanguage
                    objectName: "meSttLanguage"
                    width: parent.width
                    iconName: "record_voice_over"
                    title: L10n.t.transcriptionLanguage
                    value: viewModel.sttLanguage
                    onActiveFocusChanged: if (meSttLanguage.activeFocus) ScrollIntoView.reveal(list, meSttLanguage, 16)
                    onTapped: viewModel.pickSttLanguage()
                }
                SettingsTile {
                    id: meAiLanguage
                    objectName: "meAiLanguage"
                    width: parent.width
                    iconName: "translate"
                    title: L10n.t.aiOutputLanguage
                    value: viewModel.aiLanguage
                    onActiveFocusChanged: if (meAiLanguage.activeFocus) ScrollIntoView.reveal(list, meAiLanguage, 16)
                    onTapped: viewModel.pickAiLanguage()
                }
                SettingsTile {
                    id: meSegmentLength
                    objectName: "meSegmentLength"
                    width: parent.width
                    iconName: "short_text"
                    title: L10n.t.segmentLength
                    onActiveFocusChanged: if (meSegmentLength.activeFocus) ScrollIntoView.reveal(list, meSegmentLength, 16)
                    onTapped: viewModel.chooseSegmentLength()
                }
                SettingsTile {
                    id: meEngine
                    objectName: "meEngine"
                    width: parent.width
                    iconName: "graphic_eq"
                    title: L10n.t.transcriptionEngine
                    onActiveFocusChanged: if (meEngine.activeFocus) ScrollIntoView.reveal(list, meEngine, 16)
                    onTapped: viewModel.chooseEngine()
                }
                SettingsTile {
                    id: meSpeechModel
                    objectName: "meSpeechModel"
                    width: parent.width
                    iconName: "download_for_offline"
                    title: L10n.t.speechModel
                    onActiveFocusChanged: if (meSpeechModel.activeFocus) ScrollIntoView.reveal(list, meSpeechModel, 16)
                    onTapped: viewModel.openSpeechModel()
                }
                SettingsTile {
                    id: meAccount
                    objectName: "meAccount"
                    width: parent.width
                    iconName: "manage_accounts"
                    title: L10n.t.accountAndPrivacy
                    onActiveFocusChanged: if (meAccount.activeFocus) ScrollIntoView.reveal(list, meAccount, 16)
                    onTapped: viewModel.openAccount()
                }
            }
        }
    }
}
