import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import NuvikXR.Services

// The setup of a workspace whose glasses' display is chosen: basic or advanced, as the user
// switches. It starts in the mode it is given; each mode shown is stored.
RectangleCardWhite {
    id: card
    objectName: "glassesConnected"
    property var device: null
    property bool initialAdvancedSetup: false
    property bool isAdvancedSetup: false
    readonly property var arSpaceMonitors: DeviceModel.arSpaceRenderingWindows

    function setAdvancedSetup(advanced) {
        isAdvancedSetup = advanced
        ArModel.setAdvancedSetup(advanced)
    }
    Component.onCompleted: setAdvancedSetup(initialAdvancedSetup)

    Loader {
        id: setupLoader
        Layout.fillWidth: true
        sourceComponent: card.isAdvancedSetup ? advanced : basic
    }
    Component {
        id: basic
        DisplayBasicSetup {
            device: card.device // qmllint disable unqualified
            onSwitchToAdvanced: card.setAdvancedSetup(true) // qmllint disable unqualified
        }
    }
    Component {
        id: advanced
        AdvancedSetup {
            monitors: card.arSpaceMonitors // qmllint disable unqualified
            device: card.device // qmllint disable unqualified
            onSwitchToBasic: card.setAdvancedSetup(false) // qmllint disable unqualified
        }
    }
}
