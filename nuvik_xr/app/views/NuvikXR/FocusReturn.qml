import QtQuick
import QtQuick.Controls

// Inside a popup: once it closes, the keyboard goes back to the control that had it when the popup
// opened (the one that opened it, mostly), as it came: from the keyboard with its ring, from the
// mouse without. Left alone, the focus would fall to the window and Tab would start over.
QtObject {
    id: keeper
    // The popup (a dialog, a drawer) it serves.
    required property var popup
    property Item opener: null
    property int reason: Qt.OtherFocusReason
    readonly property Connections watch: Connections {
        target: keeper.popup
        function onAboutToShow() {
            const from = keeper.popup.parent ? keeper.popup.parent.Window.activeFocusItem : null
            keeper.opener = from
            keeper.reason = from && from.focusReason !== undefined ? from.focusReason : Qt.OtherFocusReason // qmllint disable type
        }
        function onClosed() {
            const to = keeper.opener
            keeper.opener = null
            // Unless the focus has found a place meanwhile (a popup that this one's action opened).
            const now = to ? to.Window.activeFocusItem : null
            if (now && now.parent && now !== to.Window.contentItem) return
            if (to && to.visible && to.enabled) to.forceActiveFocus(keeper.reason)
        }
    }
}
