import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The first screen: checks what the app needs on this computer, one card per missing item, and
// leaves by itself once everything is there.
AppContainer {
    id: splash
    objectName: "SplashView"
    property alias model: checks

    SplashModel { id: checks }
    Component.onCompleted: checks.checkPermissions()

    bottomControl: Component {
        RowLayout {
            spacing: 8
            OutlinedButton {
                objectName: "refreshButton"
                text: "Refresh"
                onClicked: checks.refresh() // qmllint disable unqualified
            }
            CheckUpdateButton {}
        }
    }

    BusyIndicator {
        objectName: "splashSpinner"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 48
        visible: checks.phase === "checking"
        running: visible
        Material.accent: AppColors.lightViolet
    }

    ColumnLayout {
        id: permissionCards
        Layout.fillWidth: true
        Layout.maximumWidth: Number.POSITIVE_INFINITY // qmllint disable type
        visible: checks.phase === "blocked"
        Keys.onPressed: (event) => ArrowKeys.inList(event, permissionCards)
        spacing: 16
        Label {
            objectName: "permissionsHeading"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Please grant the following permissions to continue"
            color: "white"
            font.pixelSize: 18
            font.bold: true
        }
        Repeater {
            model: checks.cards
            // As wide as the window less 40 and at most 600, and never wider than the card.
            delegate: ColumnLayout {
                objectName: "permissionCard"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                spacing: 4
                Button {
                    objectName: "permissionButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.min(splash.width - 40, 600) // qmllint disable unqualified
                    text: modelData.title // qmllint disable unqualified
                    highlighted: true
                    Material.accent: AppColors.violet600
                    onClicked: checks.runAction(modelData.action) // qmllint disable unqualified
                }
                Label {
                    objectName: "permissionDescription"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.min(splash.width - 40, 600) // qmllint disable unqualified
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: modelData.description // qmllint disable unqualified
                    color: AppColors.lightViolet
                    font.pixelSize: 12
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.violet30050 }
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        visible: checks.phase === "ready"
        spacing: 16
        Label {
            objectName: "allGrantedLabel"
            Layout.alignment: Qt.AlignHCenter
            text: "All permissions are granted, you can continue to the app"
            color: "white"
        }
        Button {
            objectName: "continueButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Continue"
            highlighted: true
            Material.accent: AppColors.violet600
            onClicked: checks.goToHome()
        }
    }
}
