import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallowin

// The look every account input shares: its label above a white box with a thin grey outline that turns
// dark and thicker while the field has the keyboard, an optional leading icon (20 units), an optional
// hint, the text, an optional trailing control (`trailing`), and the field's error in red under it.
// `fieldName` is the objectName of the text field itself.
ColumnLayout {
    id: root

    property string label
    property string hint
    property string iconName
    property string errorText
    property string fieldName
    property alias text: input.text
    property alias echoMode: input.echoMode
    // Qt.InputMethodHints for the field, as numbers: qmllint here has no type description of the Qt
    // namespace's enums (docs/toolchain-notes.md).
    property int inputHints: 0
    property alias horizontalAlignment: input.horizontalAlignment
    property alias font: input.font
    property alias field: input
    // The control at the end of the box (e.g. the eye of a password field).
    property Item trailing: null

    signal accepted()
    signal textEdited()

    readonly property bool rightToLeft: root.LayoutMirroring.enabled
    readonly property real leadingWidth: root.iconName.length > 0 ? 44 : 14
    readonly property real trailingWidth: root.trailing ? root.trailing.implicitWidth + 8 : 14

    // Qt::InputMethodHint values.
    readonly property int hintSensitiveData: 0x1
    readonly property int hintNoAutoUppercase: 0x2
    readonly property int hintNoPredictiveText: 0x40
    readonly property int hintDigitsOnly: 0x10000
    readonly property int hintEmailCharactersOnly: 0x200000

    function clear() { input.clear() }
    function takeFocus() { input.forceActiveFocus() }

    spacing: 4

    Label {
        Layout.fillWidth: true
        visible: root.label.length > 0
        // Follows the layout's direction also for a label in Latin letters ("Email" in Arabic).
        horizontalAlignment: Text.AlignLeft
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: AppTheme.bodySmall
        font.weight: Font.Medium
        color: AppTheme.textSubdued
    }

    TextField {
        id: input
        objectName: root.fieldName
        Layout.fillWidth: true
        implicitHeight: 50
        topPadding: 0
        bottomPadding: 0
        leftPadding: root.rightToLeft ? root.trailingWidth : root.leadingWidth
        rightPadding: root.rightToLeft ? root.leadingWidth : root.trailingWidth
        verticalAlignment: TextInput.AlignVCenter
        placeholderText: root.hint
        placeholderTextColor: AppTheme.textHint
        selectByMouse: true
        color: AppTheme.onSurface
        font.pixelSize: AppTheme.titleSmall
        Accessible.name: root.label
        Component.onCompleted: input.inputMethodHints = root.inputHints
        onAccepted: root.accepted()
        onTextEdited: root.textEdited()

        background: Rectangle {
            radius: 12
            color: "white"
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? AppTheme.primary : (root.errorText.length > 0 ? AppTheme.error : AppTheme.outline)
        }

        AppIcon {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: root.iconName.length > 0
            name: root.iconName
            size: 20
            color: AppTheme.textSecondary
        }

        Item {
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: root.trailing ? root.trailing.implicitWidth : 0
            implicitHeight: root.trailing ? root.trailing.implicitHeight : 0
            width: implicitWidth
            height: implicitHeight
            children: root.trailing ? [root.trailing] : []
        }
    }

    Label {
        objectName: root.fieldName + "Error"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        visible: root.errorText.length > 0
        text: root.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.labelMedium
        color: AppTheme.error
    }
}
