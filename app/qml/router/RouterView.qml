import QtQuick
import QtQuick.Controls
import Tallowin

// Renders the router's page stack: after each change the StackView keeps the pages both stacks share
// from the bottom, pops the rest and pushes the new ones. The tab pages share one shell page
// (`shellComponent`), which stays while the tabs change and is told the new tab page.
StackView {
    id: stack
    objectName: "routerStack"

    required property AppRouter router
    // Screens map their page class names to QML files as they are built; every other page shows the
    // placeholder that names it.
    property var pageFiles: ({})
    // The frame of the tab pages; without one a tab page is shown like any other page.
    property Component shellComponent: null

    function keyOf(page, index) {
        if (page.inShell && shellComponent !== null)
            return index + "|shell"
        return index + "|" + page.pageName + "|" + page.location
    }

    // The file of a page class, resolved here, or the placeholder.
    function pageUrl(pageName) {
        const file = pageFiles[pageName]
        return file ? Qt.resolvedUrl(file) : Qt.resolvedUrl("PlaceholderPage.qml")
    }

    function componentFor(page) {
        if (page.inShell && shellComponent !== null)
            return shellComponent
        return pageUrl(page.pageName)
    }

    function sync() {
        const pages = router.pages
        let keep = 0
        while (keep < depth && keep < pages.length && get(keep, StackView.ForceLoad).routeKey === keyOf(pages[keep], keep))
            ++keep
        // A kept shell shows the tab page of the new location.
        if (keep > 0 && pages[0].inShell && shellComponent !== null) {
            const shell = get(0, StackView.ForceLoad)
            shell.pageName = pages[0].pageName
            shell.routeArguments = pages[0].arguments
        }
        if (keep === 0 && depth > 0)
            clear(StackView.Immediate)
        else if (keep < depth)
            pop(get(keep - 1), pages.length > keep ? StackView.Immediate : StackView.PopTransition)
        for (let i = keep; i < pages.length; ++i) {
            const properties = {
                routeKey: keyOf(pages[i], i),
                pageName: pages[i].pageName,
                routeArguments: pages[i].arguments,
                router: router
            }
            if (pages[i].inShell && shellComponent !== null)
                properties.routerView = stack
            push(componentFor(pages[i]), properties,
                 i === pages.length - 1 && depth > 0 ? StackView.PushTransition : StackView.Immediate)
        }
    }

    // The router is set once, at creation, and outlives this view (the root view is rebuilt on a change
    // of language), so the view ends its connection itself. A direct connection: the QtQml module's type
    // description, which qmllint needs to know `Connections`, is not installed with Debian's Qt 6.4.
    Component.onCompleted: {
        router.pagesChanged.connect(stack.sync)
        sync()
    }
    Component.onDestruction: {
        // The router may have gone first (as the application ends), and its connections with it.
        if (stack.router)
            stack.router.pagesChanged.disconnect(stack.sync)
    }
}
