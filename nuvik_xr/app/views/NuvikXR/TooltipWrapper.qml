import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import NuvikXR.Services

// A control with a first-run tooltip: `showTooltip()` shows it while its key may still show;
// once hidden it never shows again, and `done` runs (at once when there is nothing to show).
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

    function showTooltip() {
        if (hasTooltip && UI.canShowTooltip(key))
            tip.open()
        else
            done()
    }

    Item { id: holder; anchors.fill: parent }
    ToolTip {
        id: tip
        objectName: "firstRunTooltip"
        text: wrapper.text
        timeout: 5000
        Material.background: AppColors.lightViolet
        Material.foreground: AppColors.violet600
        onClosed: {
            UI.setCanShowTooltip(wrapper.key)
            wrapper.done()
        }
    }
}
