pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tallowin

// The engine sheet: one tile per engine the platform runs, a check on the current one; a tap answers
// with the engine's id.
ColumnLayout {
    id: sheet

    // {tiles: [{id, title, subtitle, checked}]}
    property var arguments: ({})
    signal finished(var value)

    spacing: 8

    SpeechSheetHeading {
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        title: L10n.t.transcriptionEngine
        hint: L10n.t.engineSheetHint
    }
    Repeater {
        model: sheet.arguments.tiles || []
        delegate: LightTileRow {
            id: engineTile
            required property var modelData
            required property int index
            Layout.fillWidth: true
            objectName: "engineTile_" + modelData.id
            focus: index === 0
            title: modelData.title
            subtitle: modelData.subtitle
            trailing: AppIcon {
                objectName: "engineCheck"
                name: "check"
                size: 22
                color: AppTheme.primary
                visible: engineTile.modelData.checked
            }
            onTapped: sheet.finished(modelData.id)
        }
    }
}
