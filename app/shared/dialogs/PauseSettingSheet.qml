pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tallowin

// The segment-length sheet: 80, 120 and 200 characters, a check on the current length; a tap answers
// with the number.
ColumnLayout {
    id: sheet

    // {tiles: [{chars, title, subtitle, checked}]}
    property var arguments: ({})
    signal finished(var value)

    spacing: 8

    SpeechSheetHeading {
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        title: L10n.t.segmentLength
        hint: L10n.t.segmentHint
    }
    Repeater {
        model: sheet.arguments.tiles || []
        delegate: LightTileRow {
            id: lengthTile
            required property var modelData
            required property int index
            Layout.fillWidth: true
            objectName: "segmentLength_" + modelData.chars
            focus: index === 0
            title: modelData.title
            subtitle: modelData.subtitle
            trailing: AppIcon {
                objectName: "segmentCheck"
                name: "check"
                size: 22
                color: AppTheme.primary
                visible: lengthTile.modelData.checked
            }
            onTapped: sheet.finished(modelData.chars)
        }
    }
}
