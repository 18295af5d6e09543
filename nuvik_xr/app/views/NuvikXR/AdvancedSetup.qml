import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The custom setup: the monitors the renderer may show, each switched and tuned here, or a
// layout the renderer saved; launching uses whichever is chosen.
ColumnLayout {
    id: setup
    objectName: "advancedSetup"
    // The renderer-eligible monitors as the host had them when it made this part.
    property var monitors: []
    property var device: null
    // The chosen saved layout, {name, windows, ...}, or null; forgotten with this part.
    property var selectedSetup: null
    signal switchToBasic()
    spacing: 12

    // What this setup holds and does; it goes with the setup.
    AdvancedSetupModel { id: setupModel }

    function connectArSpace() { setupModel.connectArSpace(selectedSetup) }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        // The icon and the title read the monitors again.
        TapArea {
            objectName: "desktopsTitle"
            onClicked: setupModel.refreshAvailableMonitors()
            contentItem: RowLayout { // qmllint disable deferred-property-id
                spacing: 8
                Label { text: "\u{1F5A5}"; color: AppColors.lightViolet; font.pixelSize: 22 }
                Label { text: "Desktops"; color: "white"; font.pixelSize: 22; font.bold: true }
            }
        }
        Item { Layout.fillWidth: true }
        TooltipWrapper {
            id: basicTooltip
            key: "basic_button"
            text: "Click to switch to basic setup"
            OutlinedButton {
                objectName: "basicButton"
                text: "Basic"
                onClicked: setup.switchToBasic()
            }
        }
        ConnectArSpaceButton {
            connectAction: function () { setup.connectArSpace() }
            tooltipDoneAction: function () { basicTooltip.showTooltip() }
        }
    }

    ArSpaceButtons {
        Layout.fillWidth: true
        types: ["arrange", "addDesktop", "pickTarget", "removeAll", "enterArSpace", "calibrate"]
    }

    DisplaySetupSelector {
        Layout.fillWidth: true
        selectionAction: function (pair) { setup.selectedSetup = pair }
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppColors.violet30050 }

    ColumnLayout {
        objectName: "noMonitors"
        visible: setup.monitors.length === 0
        Layout.fillWidth: true
        spacing: 12
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Please add a Virtual display or pick a target"
            color: "white"
            font.pixelSize: 16
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Button {
                objectName: "addFirstDesktopButton"
                text: "Add Your First Desktop"
                Material.background: AppColors.violet600
                onClicked: setupModel.addMonitor()
            }
            OutlinedButton {
                objectName: "pickTargetButton"
                visible: ArModel.supportsPickedTargets
                text: "Pick a Target"
                onClicked: setupModel.pickTarget()
            }
        }
    }
    MonitorItems {
        views: setupModel
        visible: setup.monitors.length !== 0
        Layout.fillWidth: true
    }
}
