import QtQuick

// For a popup: once it closes, the keyboard goes back to the control that had it when the popup
// opened (the one that opened it, mostly), as it came: from the keyboard with its ring, from the
// mouse without. Left alone, the focus would fall to the window and Tab would start over. The
// popup calls `remember` as it is about to show and `giveBack` from its own closed handler, ahead
// of what its users do there (a popup they open in turn remembers the same control).
QtObject {
    id: keeper
    property Item opener: null
    property int reason: Qt.OtherFocusReason

    function remember(popup) {
        const from = popup.parent ? popup.parent.Window.activeFocusItem : null
        opener = from
        reason = from && from.focusReason !== undefined ? from.focusReason : Qt.OtherFocusReason // qmllint disable type
    }
    function giveBack() {
        const to = opener
        opener = null
        if (!to || !to.visible || !to.enabled) return
        // Unless the focus has found a place meanwhile (a popup opened over this one). Where the
        // window put it (its content, or the control itself, without its ring), it goes on.
        const now = to.Window.activeFocusItem
        let around = now === null
        for (let item = to; item !== null && !around; item = item.parent) around = item === now
        if (!around) return
        if (now === to && to.focusReason !== undefined) to.focusReason = reason // qmllint disable type
        else to.forceActiveFocus(reason)
    }
}
