pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tallowin

// Stands in for a screen that is not built yet: shows the page's name and the route's arguments.
RoutedPage {
    id: page
    objectName: "page_" + pageName

    header: ToolBar {
        Material.background: AppTheme.appBarBackground
        Material.foreground: AppTheme.appBarForeground
        Material.elevation: AppTheme.appBarElevation
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                text: "‹"
                visible: page.router && page.router.canPop
                onClicked: page.router.pop()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: page.pageName
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.appBarTitleSize
                font.weight: AppTheme.appBarTitleWeight
            }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 8
        Repeater {
            model: Object.keys(page.routeArguments)
            Label {
                required property string modelData
                text: modelData + " = " + JSON.stringify(page.routeArguments[modelData])
                textFormat: Text.PlainText
                color: AppTheme.onSurface
            }
        }
    }
}
