import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import NuvikXR.Services

// A control with a first-run tooltip: `showTooltip()` shows it while its key may still show;
// once the user or its time-out hides it, it never shows again, and `done` runs (at once when
// there is nothing to show). Until then it is shown only where it is seen at its control: its
// screen on top, the control whole in view. Elsewhere it waits, not counted as seen.
Item {
    id: wrapper
    property string key
    property string text
    default property alias content: holder.data
    signal done()
    // Decided when the wrapper is made, like the controller's handle.
    readonly property bool hasTooltip: UI.canShowTooltip(key)
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    // Asked for, and not yet hidden by the user or its time-out.
    property bool pending: false
    readonly property bool inSight: text !== "" && visible && seenAtControl()
    // Set while the tooltip is closed for want of sight, which does not end it.
    property bool settingAside: false

    function showTooltip() {
        if (hasTooltip && UI.canShowTooltip(key)) {
            pending = true
            place()
        } else {
            done()
        }
    }

    function place() {
        if (!pending) return
        if (inSight) {
            if (!tip.visible) tip.open()
        } else if (tip.visible) {
            settingAside = true
            tip.close()
        }
    }
    onInSightChanged: place()

    // The control lies whole inside every item that clips it and the window, with the room for
    // the tooltip above it (flipped below, it would cover the controls there), and its screen is
    // the settled top of each stack it is in. The binding reads each ancestor's place, size and
    // parent here, so it follows scrolling, resizing and the stack.
    function seenAtControl() {
        let x = 0, y = 0
        const path = []
        for (let item = wrapper; ; ) {
            path.push(item)
            const p = item.parent
            if (!p)
                return x >= -0.5 && y - tip.room >= tip.topMargin - 0.5
                    && x + wrapper.width <= item.width + 0.5 && y + wrapper.height <= item.height + 0.5
            x += item.x
            y += item.y
            if (p.clip && (x < -0.5 || y < -0.5 || x + wrapper.width > p.width + 0.5
                           || y + wrapper.height > p.height + 0.5))
                return false
            const stack = p.push !== undefined && p.pop !== undefined && p.depth !== undefined
            if (stack && (p.busy || path.indexOf(p.currentItem) < 0)) return false
            item = p
        }
    }

    Item { id: holder; anchors.fill: parent }
    ToolTip {
        id: tip
        objectName: "firstRunTooltip"
        text: wrapper.text
        timeout: 5000
        // Its place above the control, as the style has it.
        readonly property real room: implicitHeight + 24
        y: -room
        // No fade: half faded, the box shows and its text does not.
        enter: null
        exit: null
        Material.background: AppColors.lightViolet
        Material.foreground: AppColors.violet600
        onClosed: {
            if (wrapper.settingAside) {
                wrapper.settingAside = false
                return
            }
            wrapper.pending = false
            UI.setCanShowTooltip(wrapper.key)
            wrapper.done()
        }
    }
}
