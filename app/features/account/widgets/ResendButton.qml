import QtQuick
import QtQuick.Controls
import Tallowin

// Sends the code again: "Resend (Ns)" and disabled while its countdown runs, "Sending…" while the code
// is on its way, "Resend code" once it may be pressed. Its state lives in the form's countdown.
Button {
    id: button

    required property ResendCountdown countdown

    objectName: "resendButton"
    flat: true
    text: button.countdown.label
    font.capitalization: Font.MixedCase
    enabled: button.countdown.ready
    Accessible.name: button.text
    onClicked: button.countdown.press()
}
