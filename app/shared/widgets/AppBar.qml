pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

// The top bar of a page: a leading slot (`leading`, else a back arrow when `showBack`), the title (with an
// optional grey `subtitle` under it) centred on the bar, action buttons and an overflow menu. Actions are
// `Action`s whose `icon.name` is a Material icon name; a disabled one is greyed out and does not react. An
// action button shows its action's text as its tooltip and accessible name, the back arrow and the menu
// button their own; an `AppBarAction` that is `busy` shows a small progress circle in place of its icon.
// The menu's entries come from data (`menuEntries`); the chosen one is heard through `menuChosen`.
ToolBar {
    id: bar

    property string title
    // A second, smaller grey line under the title; none when empty.
    property string subtitle
    property bool showBack: false
    // An item in place of the back arrow.
    property Item leading: null
    property list<Action> actions
    // The menu's entries: `{value, label, enabled}` each, in the menu's order. An entry's item is named
    // "menu_" + its value; choosing it emits `menuChosen(value)`.
    property var menuEntries: []

    signal backTapped()
    signal menuChosen(string value)

    // The entries whose items the menu now holds. They are made after the bar's next frame, so that a
    // page's first frame with its data does not wait for them (at once when the bar is in no shown
    // window), and anew only when an entry's value, label or state changed.
    property var shownMenuEntries: []

    NextFrame {
        id: menuFrame
        window: bar.Window.window
        onFrame: bar.showMenuEntries()
    }

    function scheduleMenuEntries() {
        // The attached visibility is Hidden without a window too. (Qt 6.4's compiled QML reads a
        // property of a window held in a local variable as if the window were a value: it crashes.)
        if (bar.Window.visibility === Window.Hidden) {
            menuFrame.cancel()
            bar.showMenuEntries()
            return
        }
        // A new list may change nothing on screen (the menu closed), which asks for no frame: the
        // request asks for one, or the menu would keep the old entries until something else is drawn.
        menuFrame.request()
    }
    // Only the fields the menu shows are copied: the menu's Repeater keeps its items while a new list
    // holds the same values.
    function showMenuEntries() {
        const entries = bar.menuEntries || []
        const copied = []
        for (let i = 0; i < entries.length; ++i)
            copied.push({ value: entries[i].value, label: entries[i].label, enabled: entries[i].enabled })
        bar.shownMenuEntries = copied
    }
    onMenuEntriesChanged: bar.scheduleMenuEntries()
    Component.onCompleted: bar.scheduleMenuEntries()

    // The title and subtitle are one line each: line breaks in a name from outside (a course name
    // typed on two lines) show as spaces.
    function oneLine(text) {
        return text.replace(/[\r\n\u2028\u2029]+/g, " ")
    }

    implicitHeight: 56
    Material.background: AppTheme.appBarBackground
    Material.foreground: AppTheme.appBarForeground
    Material.elevation: AppTheme.appBarElevation

    Column {
        anchors.centerIn: parent
        width: Math.max(0, parent.width - 2 * Math.max(leadingRow.width, trailingRow.width) - 32)
        Label {
            objectName: "appBarTitle"
            width: parent.width
            text: bar.oneLine(bar.title)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.appBarTitleSize
            font.weight: AppTheme.appBarTitleWeight
            color: AppTheme.appBarForeground
        }
        Label {
            objectName: "appBarSubtitle"
            width: parent.width
            visible: bar.subtitle.length > 0
            text: bar.oneLine(bar.subtitle)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.labelMedium
            color: AppTheme.textSecondary
        }
    }

    Row {
        id: leadingRow
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 4
        ToolButton {
            objectName: "appBarBack"
            visible: bar.showBack && bar.leading === null
            Accessible.name: L10n.t.navigateBack
            HoverTip { text: L10n.t.navigateBack }
            contentItem: AppIcon { name: "arrow_back"; color: AppTheme.appBarForeground }
            onClicked: bar.backTapped()
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.leading !== null
            implicitWidth: bar.leading ? bar.leading.implicitWidth : 0
            implicitHeight: bar.leading ? bar.leading.implicitHeight : 0
            width: implicitWidth
            height: implicitHeight
            children: bar.leading ? [bar.leading] : []
        }
    }

    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.rightMargin: 4
        Repeater {
            model: bar.actions
            ToolButton {
                id: actionButton
                required property Action modelData
                readonly property bool busy: actionButton.modelData instanceof AppBarAction
                                             && (actionButton.modelData as AppBarAction).busy
                objectName: modelData.objectName
                action: modelData
                Accessible.name: modelData.text
                HoverTip { text: actionButton.modelData.text }
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    AppIcon {
                        anchors.centerIn: parent
                        visible: !actionButton.busy
                        name: actionButton.modelData.icon.name
                        color: actionButton.enabled ? AppTheme.appBarForeground : AppTheme.iconMuted
                    }
                    BusyIndicator {
                        objectName: actionButton.modelData.objectName + "Busy"
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        padding: 2
                        visible: actionButton.busy
                        running: actionButton.busy
                    }
                }
            }
        }
        ToolButton {
            objectName: "appBarMenu"
            visible: bar.shownMenuEntries.length > 0
            Accessible.name: L10n.t.moreOptions
            HoverTip {
                text: L10n.t.moreOptions
                menuOpen: menu.visible
            }
            contentItem: AppIcon { name: "more_vert"; color: AppTheme.appBarForeground }
            onClicked: menu.open()
            Menu {
                id: menu
                ClosingGuard.active: true
                y: parent.height
                // As wide as the widest entry (at least the standard width), within the window.
                width: {
                    let widest = 200
                    for (let i = 0; i < menu.count; ++i) {
                        const entry = menu.itemAt(i)
                        if (entry)
                            widest = Math.max(widest, entry.implicitWidth)
                    }
                    const window = bar.Window.window
                    return window ? Math.min(widest + menu.leftPadding + menu.rightPadding, window.width - 24)
                                  : widest + menu.leftPadding + menu.rightPadding
                }
                Repeater {
                    model: bar.shownMenuEntries
                    MenuItem {
                        id: entryItem
                        required property var modelData
                        objectName: "menu_" + modelData.value
                        text: modelData.label
                        enabled: modelData.enabled
                        onTriggered: bar.menuChosen(entryItem.modelData.value)
                    }
                }
            }
        }
    }
}
