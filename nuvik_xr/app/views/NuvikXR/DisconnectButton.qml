import QtQuick
import QtQuick.Controls
import NuvikXR.Services

// Leaves the workspace for the home screen. It also does so by itself once the chosen glasses
// are no longer these (unplugged, or another pair chosen).
OutlinedButton {
    id: button
    objectName: "disconnectButton"
    property var device: null
    // The stack is replaced once; the selection cleared after it must not do it again.
    property bool disconnecting: false
    text: "Disconnect"

    function _disconnectDevice() {
        if (disconnecting) return
        disconnecting = true
        ArModel.disconnectDevice(device)
    }
    function _checkSelectedDevice() {
        if (disconnecting || ArModel.isSelectedDevice(device)) return
        ArModel.logSelectedDeviceGone()
        _disconnectDevice()
    }

    onClicked: _disconnectDevice()
    // After the screen around it has its device.
    Component.onCompleted: Qt.callLater(_checkSelectedDevice) // qmllint disable type
    Connections {
        target: typeof DeviceModel === "undefined" ? null : DeviceModel
        function onSelectedDeviceChanged() { button._checkSelectedDevice() }
    }
}
