import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Stand-in until the VR-to-3-D configuration screen arrives.
AppContainer {
    objectName: "VrTo3dConfigManager"
    property var steamVRConfig
    signal steamVRConfigSaved(var config)
    Label { text: "SteamVR Configuration"; color: "white" }
}
