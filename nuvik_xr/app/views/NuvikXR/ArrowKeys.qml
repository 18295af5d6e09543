pragma Singleton
import QtQuick

// The arrow keys within a list, a row or a grid of controls: they move the keyboard's focus among
// the group's controls in their tab order, and stop at its ends. A group passes on the key events
// its controls leave (a field or a dropdown keeps its own arrows) from its Keys.onPressed:
//     Keys.onPressed: (event) => ArrowKeys.inList(event, rows)
QtObject {
    function inList(event, group) { move(event, group, 0, 1) }
    function inRow(event, group) { move(event, group, 1, 0) }
    function inGrid(event, group, columns) { move(event, group, 1, columns) }

    // The group's controls that Tab stops at, in its order.
    function controls(group) {
        const found = []
        const walk = (item) => {
            if (!item.visible || !item.enabled) return
            if (item.activeFocusOnTab) found.push(item)
            for (let i = 0; i < item.children.length; ++i) walk(item.children[i])
        }
        for (let i = 0; i < group.children.length; ++i) walk(group.children[i])
        return found
    }

    // `across` controls for Left and Right, `down` for Up and Down; 0 leaves those keys alone.
    function move(event, group, across, down) {
        let step = 0
        switch (event.key) {
        case Qt.Key_Left: step = -across; break
        case Qt.Key_Right: step = across; break
        case Qt.Key_Up: step = -down; break
        case Qt.Key_Down: step = down; break
        }
        if (step === 0 || event.modifiers !== Qt.NoModifier) return
        const all = controls(group)
        const focused = group.Window.activeFocusItem
        let at = -1
        for (let item = focused; item !== null && at < 0; item = item.parent) at = all.indexOf(item)
        if (at < 0) return
        event.accepted = true
        const to = at + step
        // From the keyboard: the ring shows, and the page scrolls to it.
        if (to >= 0 && to < all.length) all[to].forceActiveFocus(Qt.TabFocusReason)
    }
}
