import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// What can be done with the chosen device; its arrow button in place of back disconnects.
AppContainer {
    id: dashboard
    objectName: "Dashboard"
    // The chosen device, taken once: it is cleared after the disconnect leaves this screen.
    property var device: null

    function open(option) {
        const properties = Object.assign({ device: dashboard.device }, option.properties)
        // Only the workspace is handed the device; the other screens read the chosen one.
        if (option.screen !== "ArView") delete properties.device
        dashboard.StackView.view.push(Qt.resolvedUrl(option.screen + ".qml"), properties)
    }

    Component.onCompleted: {
        if (device === null) device = DeviceModel.selectedDevice
        // The support prompt, once the first frame is up.
        Qt.callLater(function () { // qmllint disable type
            try { UserFeedbackService.showRatingDialogIfNeededFrom(dashboard) } catch (e) {}
        })
    }

    leadingButton: Component {
        RoundButton {
            objectName: "disconnectButton"
            flat: true
            text: "\u2190"
            font.pixelSize: 20
            Material.foreground: AppColors.lightViolet
            onClicked: HomeModel.disconnectDevice()
        }
    }

    Label {
        objectName: "dashboardDeviceName"
        text: dashboard.device ? dashboard.device.name : ""
        color: "white"
        font.pixelSize: 18
        font.bold: true
    }

    // The options, a list the arrow keys go through.
    ColumnLayout {
        id: options
        Layout.fillWidth: true
        spacing: 12
        Keys.onPressed: (event) => ArrowKeys.inList(event, options)
        Repeater {
            model: HomeModel.dashboardOptions(dashboard.device ? dashboard.device.deviceType : "")
            delegate: RectangleCard {
                id: option
                objectName: "dashboardOption"
                property string title: modelData.title // qmllint disable unqualified
                Layout.fillWidth: true
                // The whole card is the option's one button: the arrow does the same.
                TapArea {
                    objectName: "optionButton_" + index // qmllint disable unqualified
                    Layout.fillWidth: true
                    focusBox: option // qmllint disable unqualified
                    onClicked: dashboard.open(modelData) // qmllint disable unqualified
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    contentItem: RowLayout { // qmllint disable deferred-property-id
                        spacing: 16
                        // One slot for every symbol: the titles start in one column.
                        IconSlot {
                            glyph: modelData.screen === "GamingModeView" ? "\u265E" // qmllint disable unqualified
                                : (modelData.screen === "ManageEnvironment" ? "\u2601" : "\u25A6")
                            color: AppColors.lightViolet
                            size: 28
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "optionTitle"
                                Layout.fillWidth: true
                                text: modelData.title // qmllint disable unqualified
                                color: "white"
                                font.pixelSize: 17
                                font.bold: true
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData.description // qmllint disable unqualified
                                color: AppColors.lightViolet
                                font.pixelSize: 13
                                wrapMode: Text.Wrap
                            }
                        }
                        RoundButton {
                            objectName: "optionArrow"
                            focusPolicy: Qt.NoFocus
                            flat: true
                            text: "\u2192"
                            Material.foreground: AppColors.lightViolet
                            onClicked: dashboard.open(modelData) // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }
}
