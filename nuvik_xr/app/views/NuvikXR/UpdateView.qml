import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The blocking update screen: the only screen on the stack once an update is offered.
AppContainer {
    id: view
    objectName: "UpdateView"
    // The offered item: displayVersion and description, either may be missing.
    property var item: ({})
    readonly property string displayVersion: item && item.displayVersion ? item.displayVersion : ""
    readonly property string description: item && item.description ? item.description : ""
    readonly property bool busy: InAppUpdateService.statusType === "checkingForUpdate"
                                 || InAppUpdateService.statusType === "updateDownloaded"

    bottomControl: Component { ContactUsButton {} }

    Component.onDestruction: AppRouter.updateViewClosed()

    RectangleCard {
        Layout.fillWidth: true
        Layout.topMargin: 24
        padding: 24
        Label {
            objectName: "updateHeadline"
            Layout.fillWidth: true
            text: "Your current version is " + AppService.appVersion + ", please update to "
                  + (view.displayVersion !== "" ? "version " + view.displayVersion : "the latest version")
            color: "white"
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "updateDescription"
            Layout.fillWidth: true
            visible: view.description !== ""
            text: view.description
            textFormat: Text.PlainText
            color: AppColors.lightViolet
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "updateStatusMessage"
            Layout.fillWidth: true
            visible: InAppUpdateService.hasStatus
            text: InAppUpdateService.statusMessage
            color: AppColors.text
            opacity: 0.9
            wrapMode: Text.Wrap
        }
        BusyIndicator {
            objectName: "updateSpinner"
            Layout.alignment: Qt.AlignHCenter
            visible: view.busy
            running: view.busy
            Material.accent: AppColors.lightViolet
        }
        OutlinedButton {
            objectName: "updateButton"
            Layout.alignment: Qt.AlignHCenter
            visible: !view.busy
            text: "Update"
            onClicked: InAppUpdateService.startCheck(false)
        }
    }
}
