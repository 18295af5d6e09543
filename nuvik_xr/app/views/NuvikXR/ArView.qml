import QtQuick
import QtQuick.Controls

// Placeholder until the AR workspace screen lands: made with the device and the mode flag.
AppContainer {
    objectName: "ArView"
    property var device: null
    property bool isAdvancedSetup: false
    Label { text: "ArView"; color: "white" }
}
