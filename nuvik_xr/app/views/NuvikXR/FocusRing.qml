import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Where the keyboard is: a ring around the control that the keyboard gave the focus to (Tab, a
// shortcut), drawn above everything, dialogs included, in the focus colour of the set of the
// control's surface. One ring for the whole window, so that every control shows it alike. What
// the keyboard focuses (a text field too) is first scrolled into view: pages and scrolled fields
// do not follow the focus by themselves.
Rectangle {
    id: ring
    objectName: "focusRing"
    // The window's focused item; shown only when it is a control focused from the keyboard.
    property Item target: null
    // Where the ring is drawn: over the page, or in the popups' layer for a control in a popup.
    property Item page: null
    property Item overlay: null
    parent: {
        for (let item = target; item !== null; item = item.parent)
            if (item === overlay) return overlay
        return page
    }
    z: 1000
    readonly property bool shown: target !== null && target.visualFocus === true // qmllint disable type
    // Read only of a control shown with its ring: asked of any other item (a popup's own item as
    // it opens), the style would be made there before the popup hands its own down.
    readonly property var colors: shown && target.Material.theme === Material.Light ? AppColors.light : AppColors.dark
    // The control's drawn box: the one it names as `focusBox` (a row that stands for its whole
    // card), else its background where it has one (buttons keep insets around it).
    readonly property Item box: target === null ? null
        : (target.focusBox ? target.focusBox : (target.background ? target.background : target)) // qmllint disable type
    readonly property real gap: 3
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: colors.focus
    radius: (box !== null && box.radius !== undefined ? box.radius : 4) + gap // qmllint disable type

    // Placed over the box each frame while shown: the box moves with the page and its popups. Kept
    // inside the window, so that a row as wide as the window shows its ring at the window's edges.
    function follow() {
        if (!shown || box === null || parent === null) return
        const at = box.mapToItem(parent, -gap, -gap)
        const left = Math.max(at.x, 0), top = Math.max(at.y, 0)
        x = left
        y = top
        width = Math.min(at.x + box.width + 2 * gap, parent.width) - left
        height = Math.min(at.y + box.height + 2 * gap, parent.height) - top
    }
    onShownChanged: follow()
    onBoxChanged: follow()

    // Each view that scrolls around the focused item, the innermost first, scrolled just far
    // enough to show it whole with a margin around its ring.
    function reveal() {
        const reason = target !== null && target.activeFocus ? target.focusReason : undefined // qmllint disable type
        if (reason !== Qt.TabFocusReason && reason !== Qt.BacktabFocusReason && reason !== Qt.ShortcutFocusReason)
            return
        const margin = gap + border.width + 6
        for (let view = target.parent; view !== null; view = view.parent) {
            if (!(view instanceof Flickable)) continue
            const top = target.mapToItem(view.contentItem, 0, 0).y - margin
            const bottom = top + target.height + 2 * margin
            let y = view.contentY
            if (bottom > y + view.height) y = bottom - view.height
            if (top < y) y = top
            view.contentY = Math.max(view.originY, Math.min(y, view.originY + view.contentHeight - view.height))
        }
    }
    // Once the focus has settled on its item, its reason set.
    onTargetChanged: Qt.callLater(reveal) // qmllint disable type
    Connections {
        target: ring.Window.window
        function onAfterAnimating() { ring.follow() }
    }
}
