import QtQuick
import Tallowin

// The round badge of a speaker: a circle of `radius` in the speaker's soft colour holding the speaker's
// key (as a rule one capital letter) in bold, or a person icon when the label has no key. The colours
// and the key come from the speaker's stored label (a row of the transcript lists carries them).
Item {
    id: avatar

    property string speakerKey
    property color speakerColor: AppTheme.textHint
    property color softColor: AppTheme.surfaceMuted
    property real radius: 14
    // The key's letter follows the badge's size, not the type scale.
    readonly property real keySize: Math.max(1, avatar.radius - 2)

    implicitWidth: 2 * avatar.radius
    implicitHeight: 2 * avatar.radius

    Rectangle {
        anchors.fill: parent
        radius: avatar.radius
        color: avatar.softColor
    }
    Text {
        objectName: "speakerAvatarKey"
        anchors.centerIn: parent
        visible: avatar.speakerKey.length > 0
        text: avatar.speakerKey
        textFormat: Text.PlainText
        font.pixelSize: avatar.keySize
        font.bold: true
        color: avatar.speakerColor
    }
    AppIcon {
        objectName: "speakerAvatarIcon"
        anchors.centerIn: parent
        visible: avatar.speakerKey.length === 0
        name: "person"
        size: avatar.radius + 2
        color: avatar.speakerColor
    }
}
