import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// One monitor: on or off in the renderer, its name and capture line; opened, the capture
// resolution and frame rate.
RectangleCard {
    id: tile
    objectName: "monitorItem"
    property var views: null
    property var window: ({})
    property bool expanded: false
    padding: 12

    function changeProperty(changes) { tile.views.updateProperty(window.id, changes) }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        AppSwitch {
            id: enabledSwitch
            objectName: "enabledSwitch"
            checked: tile.window.enabled === true
            onToggled: {
                tile.changeProperty({ enabled: checked })
                checked = Qt.binding(function () { return tile.window.enabled === true })
            }
        }
        // The name and the capture line open and close the capture settings.
        TapArea {
            objectName: "monitorSummaryButton"
            Layout.fillWidth: true
            onClicked: tile.expanded = !tile.expanded
            contentItem: ColumnLayout { // qmllint disable deferred-property-id
                spacing: 2
                Label {
                    objectName: "monitorName"
                    Layout.fillWidth: true
                    text: tile.window.friendlyName || ""
                    elide: Text.ElideRight
                    color: "white"
                    font.pixelSize: 16
                    font.bold: true
                }
                Label {
                    objectName: "monitorSummary"
                    Layout.fillWidth: true
                    text: tile.window.summary || ""
                    // Values, not a name: all of them are shown, on a second line where needed.
                    wrapMode: Text.Wrap
                    color: AppColors.lightViolet
                }
            }
        }
        ToolButton {
            objectName: "cloneMonitorButton"
            text: "\u29C9"
            font.pixelSize: 18
            Material.foreground: AppColors.lightViolet
            ToolTip.visible: hovered || visualFocus
            ToolTip.text: "Clone Monitor"
            onClicked: tile.views.copyMonitor(tile.window.id)
        }
        RemoveIconButton {
            objectName: "removeMonitorButton"
            text: "\u2296"
            ToolTip.visible: hovered || visualFocus
            ToolTip.text: "Remove Monitor"
            onClicked: tile.views.removeMonitor(tile.window.id)
        }
    }

    ColumnLayout {
        objectName: "captureSelector"
        visible: tile.expanded
        Layout.fillWidth: true
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                Label { text: "ArSpace: Resolution"; color: "white" }
                MyDropdown {
                    objectName: "resolutionDropdown"
                    Layout.fillWidth: true
                    items: tile.views.resolutionLabels
                    selected: tile.window.resolutionLabel || null
                    onPicked: (label) => tile.changeProperty({ resolution: label })
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Label { text: "FPS"; color: "white" }
                MyDropdown {
                    objectName: "fpsDropdown"
                    Layout.fillWidth: true
                    items: tile.views.fpsLabels
                    selected: tile.window.fpsLabel || null
                    onPicked: (label) => tile.changeProperty({ fps: label })
                }
            }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Note: This is the resolution of ArSpace renderer, not the actual resolution of the monitor"
            color: AppColors.lightViolet
            opacity: 0.85
        }
    }
}
