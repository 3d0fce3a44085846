import QtQuick
import QtQuick.Controls
import Tallowin

// A page the router shows. The router view sets what it shows it for: the route key (its place in the
// stack), the page's name, the route's arguments (a page binds its view model's inputs to them) and the
// router. The page stands on the theme's page background unless it sets its own, and may keep room for
// what snack bars must not cover (`snackRoom`).
Page {
    property string routeKey
    property string pageName
    property var routeArguments: ({})
    property AppRouter router
    // Room above the page's footer that the window's snack bars keep free: a part of the page that the
    // student watches while notices come (the recording's level meter).
    property real snackRoom: 0

    background: Rectangle { color: AppTheme.pageBackground }
}
