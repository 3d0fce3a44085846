import QtQuick
import Tallowin

// One course of the course list: a square with a school icon in the tile's accent on a light tint of
// it, the course name (bold, one line), the line of its lectures, and a chevron. A tap reports
// `tapped`, a long press (or the menu key) `longPressed`. Plain items (the kit's light row), as the
// list of a year's courses shows a screenful of them on the tab's first frame.
LightTileRow {
    id: tile

    // The row of the course list's model.
    required property var courseId
    required property string name
    required property color accent

    objectName: "courseTile_" + courseId
    title: L10n.displayText(tile.name)
    subtitle: tileModel.line
    titleWeight: Font.Bold
    implicitHeight: Math.max(72, implicitContentHeight + 24)

    CourseTileViewModel {
        id: tileModel
        courseId: tile.courseId
    }

    leading: Rectangle {
        objectName: "courseTileAccent"
        implicitWidth: 44
        implicitHeight: 44
        radius: 10
        color: Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.12)
        AppIcon {
            anchors.centerIn: parent
            name: "school"
            size: 24
            color: tile.accent
        }
    }
    trailing: AppIcon {
        name: "chevron_right"
        size: 22
        color: AppTheme.iconMuted
    }
}
