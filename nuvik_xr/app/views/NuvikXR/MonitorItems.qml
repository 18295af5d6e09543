import QtQuick
import QtQuick.Layouts
import NuvikXR.Services

// One expandable tile per monitor the renderer may show, in the list's order. The tiles stay
// while the list changes in place, so an opened tile stays open.
ColumnLayout {
    id: items
    objectName: "monitorItems"
    property var views: null
    spacing: 8
    Repeater {
        model: items.views ? items.views.monitors.length : 0
        MonitorItem {
            Layout.fillWidth: true
            views: items.views // qmllint disable unqualified
            window: items.views.monitors[index] || ({}) // qmllint disable unqualified
        }
    }
}
