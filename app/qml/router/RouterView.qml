import QtQuick
import QtQuick.Controls
import Tallowin

// Renders the router's page stack: after each change the StackView keeps the pages both stacks share
// from the bottom, pops the rest and pushes the new ones.
StackView {
    id: stack
    objectName: "routerStack"

    required property AppRouter router
    // Screens map their page class names to QML files as they are built; every other page shows the
    // placeholder that names it.
    property var pageFiles: ({})

    function keyOf(page, index) {
        return index + "|" + page.pageName + "|" + page.location
    }

    function componentFor(page) {
        if (page.inShell)
            return Qt.resolvedUrl("AppShellFrame.qml")
        const file = pageFiles[page.pageName]
        return file ? Qt.resolvedUrl(file) : Qt.resolvedUrl("PlaceholderPage.qml")
    }

    function sync() {
        const pages = router.pages
        let keep = 0
        while (keep < depth && keep < pages.length && get(keep, StackView.ForceLoad).routeKey === keyOf(pages[keep], keep))
            ++keep
        if (keep === 0 && depth > 0)
            clear(StackView.Immediate)
        else if (keep < depth)
            pop(get(keep - 1), pages.length > keep ? StackView.Immediate : StackView.PopTransition)
        for (let i = keep; i < pages.length; ++i) {
            push(componentFor(pages[i]), {
                routeKey: keyOf(pages[i], i),
                pageName: pages[i].pageName,
                routeArguments: pages[i].arguments,
                router: router
            }, i === pages.length - 1 && depth > 0 ? StackView.PushTransition : StackView.Immediate)
        }
    }

    // The router is set once, at creation, and outlives this view (the root view is rebuilt on a change
    // of language), so the view ends its connection itself. A direct connection: the QtQml module's type
    // description, which qmllint needs to know `Connections`, is not installed with Debian's Qt 6.4.
    Component.onCompleted: {
        router.pagesChanged.connect(stack.sync)
        sync()
    }
    Component.onDestruction: router.pagesChanged.disconnect(stack.sync)
}
