import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// Where the user picks the glasses: the connected ones, or a device without glasses.
AppContainer {
    id: home
    objectName: "HomeView"
    readonly property var devices: DeviceModel.arDevices

    Component.onCompleted: HomeModel.checkForUpdatesInBackground()

    actionButton: Component {
        RoundButton {
            objectName: "settingsButton"
            flat: true
            text: "\u2699"
            font.pixelSize: 22
            Material.foreground: AppColors.lightViolet
            onClicked: home.StackView.view.push(Qt.resolvedUrl("SettingsView.qml")) // qmllint disable unqualified
        }
    }

    bottomControl: Component {
        OutlinedButton {
            objectName: "deviceFreeButton"
            text: HomeModel.shouldUseRemoteDevice ? "Use With Remote" : "Try Without Glasses"
            onClicked: HomeModel.shouldUseRemoteDevice ? HomeModel.connectRemoteDevice(home) // qmllint disable unqualified
                                                       : HomeModel.tryWithoutGlasses()
        }
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 32
        spacing: 16
        Image {
            objectName: "homeLogo"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            fillMode: Image.PreserveAspectFit
            source: "qrc:/assets/tray_icon.ico"
            sourceSize: Qt.size(96, 96) // qmllint disable type
        }
        // NoGlassesWidget
        ColumnLayout {
            objectName: "noGlasses"
            Layout.alignment: Qt.AlignHCenter
            visible: home.devices.length === 0
            spacing: 12
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "No glasses detected, please connect your glasses"
                color: "white"
                font.pixelSize: 16
            }
            OutlinedButton {
                objectName: "refreshDevicesButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Refresh"
                onClicked: HomeModel.refreshDevices()
            }
        }
        // ArDeviceWidget
        ColumnLayout {
            id: deviceList
            objectName: "deviceList"
            Keys.onPressed: (event) => ArrowKeys.inList(event, deviceList)
            Layout.alignment: Qt.AlignHCenter
            visible: home.devices.length > 0
            spacing: 12
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Select a device to connect"
                color: "white"
                font.pixelSize: 16
            }
            Repeater {
                model: home.devices
                delegate: Button {
                    objectName: "deviceButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 320
                    highlighted: true
                    Material.accent: AppColors.violet600
                    text: modelData.name // qmllint disable unqualified
                    icon.source: "qrc:/assets/tray_icon.ico"
                    icon.color: "transparent"
                    property var device: modelData // qmllint disable unqualified
                    onClicked: HomeModel.connectDevice(modelData.id) // qmllint disable unqualified
                }
            }
        }
    }
}
