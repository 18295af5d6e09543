import QtQuick
import QtQuick.Controls

// Placeholder until the game mode screen lands: made with the device.
AppContainer {
    objectName: "GamingModeView"
    property var device: null
    Label { text: "GamingModeView"; color: "white" }
}
