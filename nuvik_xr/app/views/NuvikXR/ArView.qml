import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The AR workspace for one pair of glasses: which monitor they are, then the setup (basic or
// advanced) with the launch. Leaving it ends a running renderer.
AppContainer {
    id: screen
    objectName: "ArView"
    // The glasses (a device map as `DeviceModel` gives it) and whether to open the advanced setup.
    // The chosen glasses when none are handed over; kept when the selection goes.
    property var device: null
    property bool advancedSetup: false
    readonly property var selectedDisplay: DeviceModel.selectedDisplay
    readonly property bool isCalibrating: ArSpaceService.isCalibrating
    readonly property string title: (device ? device.name : "") + " connected"

    function setSelectedDisplay(monitor) {
        ArModel.setSelectedDisplay(device, monitor ? monitor.id : -1)
    }

    // The content is drawn once the remembered display is back, so that the display choice is
    // not made (and the monitors read) for glasses whose display is known.
    property bool opened: false
    Component.onCompleted: {
        if (device === null) device = DeviceModel.selectedDevice
        ArModel.openWorkspace(device)
        opened = true
    }
    Component.onDestruction: ArModel.closeWorkspace()

    titleRow: Component {
        Label {
            objectName: "arViewTitle"
            text: screen.title // qmllint disable unqualified
            color: "white"
            font.pixelSize: 28
            font.bold: true
            elide: Text.ElideRight
        }
    }
    subtitleRow: screen.selectedDisplay ? displayLine : null
    actionButton: Component {
        RoundButton {
            objectName: "settingsButton"
            flat: true
            text: "\u2699"
            font.pixelSize: 20
            Material.foreground: AppColors.lightViolet
            onClicked: ArModel.openSettings()
        }
    }
    bottomControl: Component { DisconnectButton { device: screen.device } } // qmllint disable unqualified

    Component {
        id: displayLine
        ListRow {
            id: line
            objectName: "arSpaceDesktopLine"
            padding: 0
            text: "ArSpace Desktop: " + (screen.selectedDisplay ? screen.selectedDisplay.friendlyName : "") // qmllint disable unqualified
            contentItem: RowLayout {
                spacing: 6
                Label { text: line.text; color: AppColors.lightViolet; font.pixelSize: 16 }
                Label { text: "\u270E"; color: AppColors.lightViolet; font.pixelSize: 14 }
            }
            onClicked: screen.setSelectedDisplay(null) // qmllint disable unqualified
        }
    }

    Item { implicitHeight: 8 }
    RectangleCard {
        objectName: "calibratingBanner"
        visible: screen.isCalibrating
        Layout.fillWidth: true
        RowLayout {
            Layout.fillWidth: true
            spacing: 16
            Label { text: "\u2316"; color: AppColors.lightViolet; font.pixelSize: 28 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: "Calibrating..."; color: "white"; font.pixelSize: 18; font.bold: true; Layout.fillWidth: true }
                Label { text: "Please keep your glasses on flat surface"; color: AppColors.lightViolet; Layout.fillWidth: true }
            }
            BusyIndicator {
                running: screen.isCalibrating
                implicitWidth: 28
                implicitHeight: 28
                Material.accent: AppColors.lightViolet
            }
        }
    }
    Loader {
        objectName: "workspaceContent"
        Layout.fillWidth: true
        active: screen.opened
        sourceComponent: screen.selectedDisplay ? glassesConnected : displaySelection
    }
    Component {
        id: displaySelection
        DisplaySelectionWidget { onDisplaySelected: (monitor) => screen.setSelectedDisplay(monitor) }
    }
    Component {
        id: glassesConnected
        GlassesConnected { device: screen.device; initialAdvancedSetup: screen.advancedSetup } // qmllint disable unqualified
    }
}
