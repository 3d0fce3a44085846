import QtQuick
import QtQuick.Controls
import Tallowin

// A page the router shows. The router view sets what it shows it for: the route key (its place in the
// stack), the page's name, the route's arguments (a page binds its view model's inputs to them) and the
// router. The page stands on the theme's page background unless it sets its own.
Page {
    property string routeKey
    property string pageName
    property var routeArguments: ({})
    property AppRouter router

    background: Rectangle { color: AppTheme.pageBackground }
}
