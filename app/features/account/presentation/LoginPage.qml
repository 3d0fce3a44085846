import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallowin

// "/me/login": the sign-in form of the member account. The e-mail address (the route's "email", else the
// last one that signed in), the password, remember-me with the way to the password reset, the red error
// line of a refused sign-in, the button, and the way to the registration. Everything it does goes
// through LoginViewModel.
RoutedPage {
    id: page
    objectName: "page_" + pageName

    LoginViewModel {
        id: viewModel
        initialEmail: page.routeArguments.email ?? ""
    }

    header: AppBar {
        title: L10n.t.signIn
        showBack: viewModel.canGoBack
        onBackTapped: viewModel.back()
    }

    focus: true
    // Escape leaves the page as its back arrow does.
    Keys.onEscapePressed: viewModel.back()

    // Once the form is valid and the request is under way the keyboard leaves the fields; an invalid
    // form keeps it where it was.
    function submit() {
        viewModel.submit()
        if (viewModel.busy)
            page.forceActiveFocus()
    }

    Component.onCompleted: {
        viewModel.start()
        Qt.callLater(() => viewModel.email.length > 0 ? passwordField.takeFocus() : emailField.takeFocus())
    }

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
            y: 32
            spacing: 16

            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                text: L10n.t.welcomeBack
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.displaySmall
                font.weight: Font.Bold
                color: AppTheme.onSurface
            }
            EmailField {
                id: emailField
                Layout.fillWidth: true
                fieldName: "loginEmail"
                text: viewModel.email
                errorText: viewModel.emailError
                onTextEdited: viewModel.email = emailField.text
                onAccepted: passwordField.takeFocus()
            }
            PasswordField {
                id: passwordField
                Layout.fillWidth: true
                fieldName: "loginPassword"
                text: viewModel.password
                errorText: viewModel.passwordError
                onTextEdited: viewModel.password = passwordField.text
                onAccepted: page.submit()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                CheckBox {
                    objectName: "loginRemember"
                    checked: viewModel.remember
                    text: L10n.t.rememberMe
                    Accessible.name: text
                    onToggled: viewModel.remember = checked
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "loginForgot"
                    flat: true
                    // Labels read as written (Material would print them in capitals).
                    font.capitalization: Font.MixedCase
                    text: L10n.t.forgotPasswordQ
                    Accessible.name: text
                    onClicked: viewModel.forgotPassword()
                }
            }
            Label {
                objectName: "loginError"
                Layout.fillWidth: true
                visible: viewModel.error.length > 0
                text: viewModel.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                // A service message in Latin letters still starts at the leading edge in Arabic.
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodyMedium
                color: AppTheme.error
            }
            PrimaryButton {
                Layout.fillWidth: true
                objectName: "loginSubmit"
                label: L10n.t.signIn
                working: viewModel.busy
                onActivated: page.submit()
            }
            // Centred under the button.
            Item {
                Layout.fillWidth: true
                implicitHeight: registerRow.implicitHeight
                Row {
                    id: registerRow
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 4
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.t.noAccountQ
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.bodyMedium
                        color: AppTheme.textSecondary
                    }
                    Button {
                        objectName: "loginRegister"
                        anchors.verticalCenter: parent.verticalCenter
                        flat: true
                        font.capitalization: Font.MixedCase
                        text: L10n.t.registerAccount
                        Accessible.name: text
                        onClicked: viewModel.createAccount()
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                text: L10n.t.rememberMeNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.labelMedium
                color: AppTheme.textSecondary
            }
        }
    }
}
