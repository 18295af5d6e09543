import QtQuick
import QtQuick.Controls

// Placeholder until the immersive environments screen lands.
AppContainer {
    objectName: "ManageEnvironment"
    Label { text: "ManageEnvironment"; color: "white" }
}
