import QtQuick.Controls

// Stand-in until this screen exists.
AppContainer {
    objectName: "ImmersiveView"
    Label { text: "ImmersiveView" }
}
