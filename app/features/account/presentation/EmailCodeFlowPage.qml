pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallowin

// The registration and password-reset flows in four steps: the e-mail address, the code mailed to it,
// the password, and the closing step. The step indicator above, the step's form, the red error line of
// a refused request under it. Everything it does goes through EmailCodeFlowViewModel; the back arrow
// (or Escape) goes back a step on the code and password steps and closes the page on the others.
RoutedPage {
    id: page
    objectName: "page_" + pageName

    // "register" or "resetPassword".
    property string flow: "register"
    property string initialEmail: ""

    readonly property bool registration: viewModel.registration
    readonly property int step: viewModel.step

    EmailCodeFlowViewModel {
        id: viewModel
        flow: page.flow
        initialEmail: page.initialEmail
    }

    header: AppBar {
        title: page.registration ? L10n.t.registerAccount : L10n.t.forgotPasswordTitle
        showBack: true
        onBackTapped: viewModel.back()
    }

    focus: true
    Keys.onEscapePressed: viewModel.back()

    // The keyboard goes to the first field of each step as it opens.
    function focusStep() {
        if (page.step === 0)
            emailField.takeFocus()
        else if (page.step === 1)
            codeField.takeFocus()
        else if (page.step === 2 && page.registration)
            nicknameField.takeFocus()
        else if (page.step === 2)
            newPasswordFields.takeFocus()
        else
            finishButton.forceActiveFocus()
    }
    onStepChanged: Qt.callLater(page.focusStep)
    Component.onCompleted: Qt.callLater(page.focusStep)

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            width: Math.min(440, scroller.width - 48)
            anchors.horizontalCenter: parent.horizontalCenter
            y: 24
            spacing: 16

            StepIndicator {
                objectName: "stepIndicator"
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                labels: ["Email", L10n.t.verificationCode, page.registration ? L10n.t.setPassword : L10n.t.newPassword]
                current: page.step
            }

            // ---- step 0: the address ----
            ColumnLayout {
                Layout.fillWidth: true
                visible: page.step === 0
                spacing: 16

                Label {
                    Layout.fillWidth: true
                    text: page.registration ? L10n.t.enterEmailRegister : L10n.t.enterEmailReset
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.textSecondary
                }
                EmailField {
                    id: emailField
                    Layout.fillWidth: true
                    text: viewModel.email
                    errorText: viewModel.emailError
                    onTextEdited: viewModel.email = emailField.text
                    onAccepted: viewModel.submitEmail()
                }
                PrimaryButton {
                    Layout.fillWidth: true
                    label: L10n.t.sendCode
                    working: viewModel.busy
                    onActivated: viewModel.submitEmail()
                }
                Item {
                    Layout.fillWidth: true
                    visible: page.registration
                    implicitHeight: signInLink.implicitHeight
                    Button {
                        id: signInLink
                        objectName: "haveAccountSignIn"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, parent.width)
                        flat: true
                        text: L10n.t.haveAccountSignIn
                        font.capitalization: Font.MixedCase
                        Accessible.name: text
                        onClicked: viewModel.signInInstead()
                    }
                }
            }

            // ---- step 1: the code ----
            ColumnLayout {
                Layout.fillWidth: true
                visible: page.step === 1
                spacing: 16

                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        width: parent.width
                        text: L10n.t.codeSentToPrefix
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: AppTheme.bodyMedium
                        color: AppTheme.textSecondary
                    }
                    Label {
                        objectName: "codeAddress"
                        width: parent.width
                        text: viewModel.address
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        font.pixelSize: AppTheme.bodyMedium
                        font.weight: Font.Bold
                        color: AppTheme.onSurface
                    }
                    Label {
                        width: parent.width
                        text: L10n.t.codeEnterHint.trim()
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: AppTheme.bodyMedium
                        color: AppTheme.textSecondary
                    }
                }
                CodeField {
                    id: codeField
                    Layout.fillWidth: true
                    code: viewModel.code
                    errorText: viewModel.codeError
                    onEdited: text => viewModel.editCode(text)
                    onAccepted: viewModel.submitCode()
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "changeEmailButton"
                        flat: true
                        text: L10n.t.changeEmail
                        font.capitalization: Font.MixedCase
                        Accessible.name: text
                        onClicked: viewModel.changeEmail()
                    }
                    Item { Layout.fillWidth: true }
                    ResendButton {
                        countdown: viewModel.resend
                    }
                }
                PrimaryButton {
                    Layout.fillWidth: true
                    label: L10n.t.next
                    working: viewModel.busy
                    onActivated: viewModel.submitCode()
                }
            }

            // ---- step 2: the password ----
            ColumnLayout {
                Layout.fillWidth: true
                visible: page.step === 2
                spacing: 16

                Label {
                    Layout.fillWidth: true
                    text: page.registration ? L10n.t.setLoginPassword : L10n.t.setNewPassword
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.headlineSmall
                    font.weight: Font.Bold
                    color: AppTheme.onSurface
                }
                AccountTextField {
                    id: nicknameField
                    Layout.fillWidth: true
                    visible: page.registration
                    label: L10n.t.nicknameOptional
                    iconName: "person"
                    fieldName: "nicknameField"
                    text: viewModel.nickname
                    onTextEdited: viewModel.nickname = nicknameField.text
                    onAccepted: newPasswordFields.takeFocus()
                }
                NewPasswordFields {
                    id: newPasswordFields
                    Layout.fillWidth: true
                    label: page.registration ? L10n.t.setPassword : L10n.t.newPassword
                    password: viewModel.password
                    confirmation: viewModel.passwordConfirm
                    passwordError: viewModel.passwordError
                    confirmError: viewModel.confirmError
                    onPasswordEdited: text => viewModel.password = text
                    onConfirmationEdited: text => viewModel.passwordConfirm = text
                    onAccepted: viewModel.submitPassword()
                }
                CheckBox {
                    objectName: "rememberCheck"
                    Layout.fillWidth: true
                    visible: page.registration
                    checked: viewModel.remember
                    text: L10n.t.rememberMeAuto
                    Accessible.name: text
                    onToggled: viewModel.remember = checked
                }
                PrimaryButton {
                    Layout.fillWidth: true
                    label: page.registration ? L10n.t.completeRegistration : L10n.t.changePassword
                    working: viewModel.busy
                    onActivated: viewModel.submitPassword()
                }
            }

            // ---- step 3: done ----
            ColumnLayout {
                Layout.fillWidth: true
                visible: page.step === 3
                spacing: 16

                AppIcon {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    name: "check_circle"
                    size: 72
                    color: AppTheme.success
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: page.registration ? L10n.t.registrationDone : L10n.t.passwordUpdated
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.headlineMedium
                    font.weight: Font.Bold
                    color: AppTheme.onSurface
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: page.registration ? L10n.t.signedInStart : L10n.t.reSignInNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.bodyMedium
                    color: AppTheme.textSecondary
                }
                PrimaryButton {
                    id: finishButton
                    Layout.fillWidth: true
                    label: page.registration ? L10n.t.finish : L10n.t.goToSignIn
                    onActivated: viewModel.finish()
                }
            }

            // A refused request: the service's message (or what went wrong), as text.
            Label {
                objectName: "formError"
                Layout.fillWidth: true
                visible: viewModel.error.length > 0
                text: viewModel.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.bodyMedium
                color: AppTheme.error
            }
        }
    }
}
