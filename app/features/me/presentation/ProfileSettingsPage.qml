pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The profile settings ("/me/settings"): the live rows of the self-hosted Whisper server (model, address,
// connection test) and the fixed placeholder rows in white groups, the "工作區設置" and "其他" groups
// under their headers, and a red "退出" row at the end that does nothing. Addresses and probe messages
// are plain text.
RoutedPage {
    id: page
    objectName: "page_ProfileSettingsPage"

    ProfileSettingsViewModel { id: viewModel }

    header: AppBar {
        title: "設置"
        showBack: true
        onBackTapped: viewModel.back()
    }

    component Group: MirelCard {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        padding: 0
        topPadding: 4
        bottomPadding: 4
    }

    // The placeholder rows of one group of the table.
    component PlaceholderRows: Repeater {
        id: rows
        required property var group
        model: rows.group.rows
        MirelListTile {
            required property var modelData
            required property int index
            Layout.fillWidth: true
            objectName: "settingsRow_" + modelData.index
            title: modelData.title
            iconName: modelData.icon
            iconColor: modelData.iconColor
            value: modelData.value
            dot: modelData.dot
            hasAction: modelData.hasAction
            divider: index < rows.group.rows.length - 1
            Accessible.name: modelData.title
            onTapped: viewModel.tapRow(modelData.index)
        }
    }

    ScrollView {
        id: scroller
        objectName: "profileSettingsScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        // Only up and down: no horizontal bar lies, unseen, over the content's bottom edge to take its clicks.
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            width: Math.min(scroller.availableWidth, 760)
            x: (scroller.availableWidth - width) / 2
            spacing: 0

            Item { implicitHeight: 12 }

            // The live rows, then the first placeholder rows.
            Group {
                contentItem: ColumnLayout {
                    spacing: 0
                    MirelListTile {
                        objectName: "profileWhisperModel"
                        Layout.fillWidth: true
                        title: "Whisper 模型"
                        iconName: "graphic_eq"
                        iconColor: AppTheme.violet
                        value: viewModel.whisperModelName
                        hasAction: true
                        divider: true
                        Accessible.name: title
                        onTapped: viewModel.openWhisperModel()
                    }
                    MirelListTile {
                        objectName: "profileWhisperUrl"
                        Layout.fillWidth: true
                        title: "雲端 Whisper 網址"
                        iconName: "cloud"
                        iconColor: AppTheme.sky
                        value: viewModel.whisperAddressShort
                        hasAction: true
                        divider: true
                        Accessible.name: title
                        Accessible.description: viewModel.whisperAddress
                        onTapped: viewModel.editWhisperAddress()
                    }
                    // The test row: its status text (grey, green or red) and a chevron, or a progress
                    // circle while the test runs.
                    LightTileRow {
                        objectName: "profileWhisperTest"
                        Layout.fillWidth: true
                        title: "測試 Whisper Large-v3"
                        Accessible.description: viewModel.testBusy ? "測試中…" : viewModel.testStatusText
                        leading: ColoredIconBox {
                            icon: "network_check"
                            color: AppTheme.successEmerald
                            boxSize: 36
                            iconSize: 20
                        }
                        trailing: Row {
                            spacing: 4
                            BusyIndicator {
                                objectName: "profileWhisperTestBusy"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: viewModel.testBusy
                                running: viewModel.testBusy
                                width: 24
                                height: 24
                                padding: 2
                            }
                            Label {
                                objectName: "profileWhisperTestStatus"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !viewModel.testBusy
                                text: viewModel.testStatusText
                                textFormat: Text.PlainText
                                font.pixelSize: AppTheme.bodyMedium
                                color: viewModel.testStatusColor
                            }
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !viewModel.testBusy
                                name: "chevron_right"
                                size: 20
                                color: AppTheme.iconMuted
                            }
                        }
                        onTapped: viewModel.testWhisper()
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.leftMargin: 68
                        Layout.rightMargin: 16
                        implicitHeight: 1
                        color: AppTheme.divider
                    }
                    PlaceholderRows { group: viewModel.groups[0] }
                }
            }

            MirelSectionHeader { Layout.fillWidth: true; title: viewModel.groups[1].header }
            Group {
                contentItem: ColumnLayout {
                    spacing: 0
                    PlaceholderRows { group: viewModel.groups[1] }
                }
            }

            MirelSectionHeader { Layout.fillWidth: true; title: viewModel.groups[2].header }
            Group {
                contentItem: ColumnLayout {
                    spacing: 0
                    PlaceholderRows { group: viewModel.groups[2] }
                }
            }

            // "退出": shown, and does nothing.
            Group {
                Layout.topMargin: 24
                Layout.bottomMargin: 24
                contentItem: ItemDelegate {
                    objectName: "profileExit"
                    implicitHeight: 52
                    Accessible.name: "退出"
                    contentItem: Label {
                        text: "退出"
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: AppTheme.bodyLarge
                        color: AppTheme.destructiveBright
                    }
                }
            }
        }
    }
}
