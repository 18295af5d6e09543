import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Placeholder: the workspace's shared action buttons come from the AR workspace screen.
RectangleCard {
    objectName: "arSpaceButtons"
    property var types: ["arrange", "addDesktop", "pickTarget", "removeAll", "enterArSpace", "calibrate"]
    Label { text: "ArSpace buttons"; color: "white" }
}
