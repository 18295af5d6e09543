import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Stand-in until the advanced setup exists.
ColumnLayout {
    id: setup
    objectName: "advancedSetup"
    property var monitors: []
    property var device: null
    signal switchToBasic()
    Label { text: "Advanced setup"; color: "white" }
    ArSpaceButtons { Layout.fillWidth: true }
    ConnectArSpaceButton { connectAction: function () { ArSpaceService.launchFreeSetup() } }
    Button { objectName: "basicButton"; text: "Basic"; onClicked: setup.switchToBasic() }
}
