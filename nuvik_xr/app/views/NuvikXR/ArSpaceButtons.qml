import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The workspace's action buttons, each only when its type is listed (and its condition holds).
// "arrange" makes no button, nor does "pickTarget" while the build offers no picking.
RectangleCard {
    id: card
    objectName: "arSpaceButtons"
    property var types: ["arrange", "addDesktop", "pickTarget", "removeAll", "enterArSpace", "calibrate"]
    readonly property bool arSpaceConnected: ArSpaceService.arSpaceConnected
    readonly property string calibrateIcon: "\u2316"

    function listed(type) { return types.indexOf(type) !== -1 }

    Flow {
        id: buttons
        Layout.fillWidth: true
        spacing: 8
        Keys.onPressed: (event) => ArrowKeys.inRow(event, buttons)
        ArSpaceButton {
            objectName: "addDesktopButton"
            visible: card.listed("addDesktop") && ArModel.canAddVirtualDisplays
            label: "Add Desktop"
            iconText: "\u2795"
            tapAction: function () { ArModel.addMonitor() }
        }
        ArSpaceButton {
            objectName: "pickTargetButton"
            visible: card.listed("pickTarget") && ArModel.supportsPickedTargets
            label: "Pick Target"
            iconText: "\u25A3"
            tapAction: function () { DeviceModel.pickTarget() }
        }
        ArSpaceButton {
            objectName: "removeAllButton"
            visible: card.listed("removeAll")
            label: "Remove All"
            iconText: "\u2716"
            tapAction: function () { ArModel.removeAll() }
        }
        ArSpaceButton {
            objectName: "immersiveButton"
            label: "Immersive"
            iconText: "\u25D0"
            tapAction: function () { ArModel.openImmersive() }
        }
        ArSpaceButton {
            objectName: "enterArSpaceButton"
            visible: card.arSpaceConnected && card.listed("enterArSpace")
            label: "Enter ArSpace"
            iconText: "\u2197"
            tapAction: function () { ArModel.enterArSpace() }
        }
        ArSpaceButton {
            objectName: "calibrateButton"
            visible: card.arSpaceConnected && card.listed("calibrate")
            label: "Calibrate"
            iconText: card.calibrateIcon
            tapAction: function () { ArModel.startCalibration() }
        }
    }
}
