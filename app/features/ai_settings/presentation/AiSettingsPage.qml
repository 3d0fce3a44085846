pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The AI settings ("/me/ai-settings"): the vendor, the model (presets and a custom name), the base URL of
// an OpenAI-compatible server, the vendor's API key or the ChatGPT sign-in, and the connection test. The
// key field is hidden while obscured, never filled from the store and emptied after a save; stored
// addresses, model names and the account label are shown as plain text.
RoutedPage {
    id: page
    objectName: "page_AiSettingsPage"

    AiSettingsViewModel { id: viewModel }

    // The test buttons keep the width of their label while the spinner stands in for it, so that the
    // buttons after them stay where they are. Two pixels over the label's advance: the button's label
    // rounds up each run of glyphs, one more where a fallback font draws the script.
    readonly property real testButtonWidth: Math.ceil(testLabel.advanceWidth) + 42
    TextMetrics {
        id: testLabel
        text: L10n.t.testConnection
        font.family: page.font.family
        font.pixelSize: AppTheme.bodyLarge
        font.weight: AppTheme.buttonLabelWeight
    }

    header: AppBar {
        title: L10n.t.aiSettings
        showBack: true
        onBackTapped: viewModel.back()
    }

    component SectionCard: MirelCard {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
    }

    // A green check mark or an orange warning mark before a line of text.
    component StatusRow: RowLayout {
        id: status
        property bool ok: false
        property string text
        Layout.fillWidth: true
        spacing: 8
        AppIcon {
            name: status.ok ? "check_circle" : "warning"
            size: 20
            color: status.ok ? AppTheme.success : AppTheme.warning
        }
        Label {
            Layout.fillWidth: true
            text: status.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyMedium
            color: AppTheme.onSurface
        }
    }

    component Note: Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.labelMedium
        color: AppTheme.textSecondary
    }

    component FieldLabel: Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.bodySmall
        font.weight: Font.Medium
        color: AppTheme.onSurface
    }

    // A radio row of the vendor or model list.
    component RadioRow: LightTileRow {
        id: radioRow
        property bool selected: false
        Layout.fillWidth: true
        leftPadding: 4
        rightPadding: 4
        Accessible.role: Accessible.RadioButton
        Accessible.checked: radioRow.selected
        leading: AppIcon {
            name: radioRow.selected ? "radio_button_checked" : "radio_button_unchecked"
            color: radioRow.selected ? AppTheme.secondary : AppTheme.textHint
        }
    }

    LoadStateView {
        anchors.fill: parent
        loading: viewModel.loading
        error: viewModel.error

        ScrollView {
            id: scroller
            objectName: "aiSettingsScroll"
            anchors.fill: parent
            contentWidth: availableWidth
            // Only up and down: no horizontal bar lies, unseen, over the content's bottom edge to take its clicks.
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            ColumnLayout {
                width: Math.min(scroller.availableWidth, 760)
                x: (scroller.availableWidth - width) / 2
                spacing: 0

                // 1. Vendor.
                MirelSectionHeader { Layout.fillWidth: true; title: L10n.t.provider }
                SectionCard {
                    contentItem: ColumnLayout {
                        spacing: 0
                        Repeater {
                            model: viewModel.vendors
                            RadioRow {
                                required property var modelData
                                objectName: "vendor_" + modelData.name
                                title: modelData.label
                                selected: modelData.selected
                                onTapped: viewModel.selectVendor(modelData.name)
                            }
                        }
                    }
                }

                // 2. Model.
                MirelSectionHeader { Layout.fillWidth: true; title: L10n.t.model }
                SectionCard {
                    contentItem: ColumnLayout {
                        spacing: 4
                        Note {
                            objectName: "noPresetModels"
                            visible: !viewModel.hasPresets
                            text: L10n.t.noPresetModels
                            font.pixelSize: AppTheme.bodySmall
                        }
                        Repeater {
                            model: viewModel.models
                            RadioRow {
                                required property var modelData
                                objectName: "model_" + modelData.name
                                title: modelData.name
                                selected: modelData.selected
                                onTapped: viewModel.selectModel(modelData.name)
                            }
                        }
                        FieldLabel {
                            Layout.topMargin: 8
                            text: L10n.t.customModelName
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            TextField {
                                objectName: "customModelField"
                                Layout.fillWidth: true
                                text: viewModel.customModelText
                                placeholderText: viewModel.modelHint
                                Accessible.name: L10n.t.customModelName
                                onTextEdited: viewModel.customModelText = text
                                onAccepted: viewModel.applyCustomModel()
                            }
                            ToolButton {
                                objectName: "customModelApply"
                                Accessible.name: L10n.t.customModelName
                                HoverTip { text: L10n.t.customModelName }
                                contentItem: AppIcon { name: "check"; color: AppTheme.onSurface }
                                onClicked: viewModel.applyCustomModel()
                            }
                        }
                        // Its line keeps one height, empty or not and whatever the script, so that saving a
                        // model does not move what follows.
                        Note {
                            objectName: "usingCustomModel"
                            Layout.preferredHeight: Math.ceil(font.pixelSize * 1.6)
                            verticalAlignment: Text.AlignVCenter
                            text: viewModel.usingCustomModel
                            font.pixelSize: AppTheme.bodySmall
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                        }
                    }
                }

                // 3. Base URL of an OpenAI-compatible server.
                MirelSectionHeader {
                    Layout.fillWidth: true
                    visible: viewModel.compatible
                    title: L10n.t.apiUrlTitle
                }
                SectionCard {
                    visible: viewModel.compatible
                    contentItem: ColumnLayout {
                        spacing: 8
                        StatusRow {
                            objectName: "baseUrlStatus"
                            ok: viewModel.baseUrlOk
                            text: viewModel.baseUrlStatus
                        }
                        FieldLabel { text: "Base URL" }
                        TextField {
                            objectName: "baseUrlField"
                            Layout.fillWidth: true
                            text: viewModel.baseUrlText
                            placeholderText: "http://127.0.0.1:11434/v1"
                            Accessible.name: "Base URL"
                            onTextEdited: viewModel.baseUrlText = text
                            onAccepted: viewModel.saveUrl()
                        }
                        Note { text: L10n.t.apiUrlHelper }
                        FilledButton {
                            objectName: "saveUrl"
                            text: L10n.t.saveUrl
                            onClicked: viewModel.saveUrl()
                        }
                    }
                }

                // 4a. The vendor's API key.
                MirelSectionHeader {
                    Layout.fillWidth: true
                    visible: !viewModel.chatgpt
                    title: viewModel.keyHeading
                }
                SectionCard {
                    visible: !viewModel.chatgpt
                    contentItem: ColumnLayout {
                        spacing: 8
                        StatusRow {
                            objectName: "keyStatus"
                            ok: viewModel.hasApiKey
                            text: viewModel.keyStatus
                        }
                        FieldLabel { text: L10n.t.enterApiKey }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            TextField {
                                objectName: "apiKeyField"
                                Layout.fillWidth: true
                                text: viewModel.apiKeyText
                                echoMode: viewModel.keyObscured ? TextInput.Password : TextInput.Normal
                                Accessible.name: L10n.t.enterApiKey
                                onTextEdited: viewModel.apiKeyText = text
                                onAccepted: viewModel.saveKey()
                            }
                            ToolButton {
                                objectName: "apiKeyToggle"
                                readonly property string label: viewModel.keyObscured ? L10n.t.showApiKey : L10n.t.hideApiKey
                                Accessible.name: label
                                HoverTip { text: viewModel.keyObscured ? L10n.t.showApiKey : L10n.t.hideApiKey }
                                contentItem: AppIcon {
                                    name: viewModel.keyObscured ? "visibility" : "visibility_off"
                                    color: AppTheme.onSurface
                                }
                                onClicked: viewModel.toggleKeyObscured()
                            }
                        }
                        Note {
                            visible: viewModel.compatible
                            text: L10n.t.apiKeyOptionalHelper
                        }
                        Flow {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            spacing: 8
                            FilledButton {
                                objectName: "saveKey"
                                text: L10n.t.save
                                onClicked: viewModel.saveKey()
                            }
                            FilledButton {
                                objectName: "testConnection"
                                width: Math.max(implicitWidth, page.testButtonWidth)
                                fillColor: AppTheme.primary
                                enabled: !viewModel.testing
                                busy: viewModel.testing
                                text: viewModel.testing ? "" : L10n.t.testConnection
                                Accessible.name: L10n.t.testConnection
                                onClicked: viewModel.testConnection()
                            }
                            // After the buttons that are always there: appearing once a key is saved, it
                            // takes no button's place.
                            OutlinedButton {
                                objectName: "clearKey"
                                visible: viewModel.hasApiKey
                                text: L10n.t.clear
                                onClicked: viewModel.clearKey()
                            }
                        }
                    }
                }

                // 4b. The ChatGPT plan's sign-in.
                MirelSectionHeader {
                    Layout.fillWidth: true
                    visible: viewModel.chatgpt
                    title: L10n.t.chatgptSubscriptionLogin
                }
                SectionCard {
                    visible: viewModel.chatgpt
                    contentItem: ColumnLayout {
                        spacing: 8
                        StatusRow {
                            objectName: "chatgptStatus"
                            ok: viewModel.chatgptSignedIn
                            text: viewModel.chatgptStatus
                        }
                        Note {
                            text: L10n.t.chatgptLoginDesc
                            font.pixelSize: AppTheme.bodySmall
                        }
                        Flow {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            spacing: 8
                            FilledButton {
                                objectName: "chatgptSignIn"
                                enabled: !viewModel.signingIn
                                busy: viewModel.signingIn
                                text: viewModel.signingIn ? "" : L10n.t.signInChatgpt
                                Accessible.name: L10n.t.signInChatgpt
                                onClicked: viewModel.signInInBrowser()
                            }
                            OutlinedButton {
                                objectName: "chatgptDeviceCode"
                                enabled: !viewModel.signingIn
                                text: L10n.t.deviceCodeLogin
                                onClicked: viewModel.signInWithDeviceCode()
                            }
                            FilledButton {
                                objectName: "chatgptTest"
                                width: Math.max(implicitWidth, page.testButtonWidth)
                                fillColor: AppTheme.primary
                                enabled: !viewModel.testing && !viewModel.signingIn
                                busy: viewModel.testing
                                text: viewModel.testing ? "" : L10n.t.testConnection
                                Accessible.name: L10n.t.testConnection
                                onClicked: viewModel.testConnection()
                            }
                            // Last, for the same reason as "Clear".
                            OutlinedButton {
                                objectName: "chatgptSignOut"
                                visible: viewModel.chatgptSignedIn
                                text: L10n.t.signOut
                                onClicked: viewModel.signOut()
                            }
                        }
                    }
                }

                // 5. Where the key or token stays and what uses it.
                Note {
                    objectName: "aiSettingsNote"
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.topMargin: 16
                    Layout.bottomMargin: 24
                    text: viewModel.closingNote
                }
            }
        }
    }
}
