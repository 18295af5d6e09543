import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// Game mode for the chosen glasses: their driver runs while the screen is open; the card on top
// shows the connection and calibration, the cards below start and stop the head-tracking outputs.
AppContainer {
    id: screen
    objectName: "GamingModeView"
    subtitle: "Game Mode Controls"

    // The screen's own state: opened with the screen, closed when it goes.
    readonly property GamingModeModel gameMode: ownState

    GamingModeModel { id: ownState }
    Component.onCompleted: gameMode.open()
    Component.onDestruction: if (gameMode) gameMode.close()

    titleRow: Component {
        Label {
            objectName: "gameModeTitle"
            text: screen.gameMode.title // qmllint disable unqualified
            color: "white"
            font.pixelSize: 32
            font.bold: true
            elide: Text.ElideRight
        }
    }

    function openSteamVRConfig() {
        const view = screen.StackView.view
        if (view === null) return
        const page = view.push(Qt.resolvedUrl("Vrto3dConfigManager.qml"), { steamVRConfig: screen.gameMode.steamVRConfig })
        if (page) page.steamVRSettingsSaved.connect(function (config) { screen.gameMode.saveSteamVRConfig(config) })
    }
    function openMouseDialog() {
        const dialog = mouseDialogComponent.createObject(screen, { config: screen.gameMode.mouseConfig })
        dialog.save.connect(function (config) { screen.gameMode.saveMouseConfig(config) })
        dialog.closed.connect(function () { dialog.destroy() })
        dialog.open()
        return dialog
    }
    function openOpenTrackDialog() {
        const dialog = openTrackDialogComponent.createObject(screen, { config: screen.gameMode.openTrackConfig })
        dialog.open() // qmllint disable type
        return dialog
    }

    Connections {
        target: screen.gameMode
        function onSteamVRConfigRequested() { screen.openSteamVRConfig() }
    }

    Component {
        id: mouseDialogComponent
        MouseEventHandlerConfigEditDialog {}
    }
    Component {
        id: openTrackDialogComponent
        NetworkProtocolConfigDialog {
            id: openTrackDialog
            objectName: "openTrackDialog"
            formTitle: "OpenTrack Configuration"
            onClosed: destroy()
            onSave: (config) => {
                openTrackDialog.close()
                screen.gameMode.saveOpenTrackConfig(config)
            }
        }
    }

    // --- status and calibration
    RectangleCard {
        objectName: "calibrationCard"
        Layout.fillWidth: true

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label { text: "\u2699"; color: AppColors.lightViolet; font.pixelSize: 22 }
            Label { text: "Calibration"; color: "white"; font.pixelSize: 20; font.bold: true }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "statusChip"
                readonly property bool connected: screen.gameMode.connected
                radius: 14
                implicitHeight: 28
                implicitWidth: chipRow.implicitWidth + 20
                color: connected ? "#332E7D32" : "#33D32F2F"
                border.color: connected ? AppColors.green : AppColors.red
                RowLayout {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle {
                        width: 8; height: 8; radius: 4
                        color: parent.parent.connected ? "#4CAF50" : "#F44336" // qmllint disable type
                    }
                    Label {
                        objectName: "statusChipText"
                        text: parent.parent.connected ? "Connected" : "Connecting.." // qmllint disable type
                        color: parent.parent.connected ? "#81C784" : "#E57373" // qmllint disable type
                    }
                }
            }
        }

        // 1. Connecting
        Rectangle {
            objectName: "connectingBox"
            visible: screen.gameMode.calibrationCard === "connecting"
            Layout.fillWidth: true
            implicitHeight: 56
            radius: 8
            color: "#33FFFFFF"
            RowLayout {
                anchors.centerIn: parent
                spacing: 12
                BusyIndicator { running: parent.parent.visible; implicitWidth: 28; implicitHeight: 28 }
                Label { text: "Connecting glasses..."; color: AppColors.text }
            }
        }

        // 2. Calibrating
        ColumnLayout {
            objectName: "progressBlock"
            visible: screen.gameMode.calibrationCard === "calibrating"
            Layout.fillWidth: true
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                Label { text: "Calibration Progress"; color: AppColors.text }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "progressText"
                    text: screen.gameMode.progressText
                    color: "white"
                    font.bold: true
                }
            }
            ProgressBar {
                objectName: "progressBar"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: screen.gameMode.calibrationProgress
            }
            DestructiveButton {
                objectName: "stopCalibrationButton"
                text: "\u25A0  Stop Calibration"
                onClicked: screen.gameMode.stopCalibration()
            }
        }

        // 3. Idle
        ColumnLayout {
            objectName: "idleBlock"
            visible: screen.gameMode.calibrationCard === "idle"
            Layout.fillWidth: true
            spacing: 8
            RowLayout {
                objectName: "notCalibratedLine"
                visible: !screen.gameMode.calibrated
                spacing: 6
                Rectangle { width: 8; height: 8; radius: 4; color: "#FF9800" }
                Label { text: "Not Calibrated"; color: "#FF9800" }
            }
            Button {
                objectName: "calibrationButton"
                readonly property bool resets: screen.gameMode.calibrated
                text: resets ? "\u21BB  Reset Calibration" : "\u25B6  Start Calibration"
                Material.background: resets ? "#EF6C00" : AppColors.green
                Material.foreground: "white"
                onClicked: resets ? screen.gameMode.resetCalibration() : screen.gameMode.startCalibration()
            }
        }
    }

    // --- the outputs
    Label { text: "Head Tracking"; color: "white"; font.pixelSize: 18; font.bold: true; Layout.topMargin: 8 }

    HandlerCard {
        objectName: "steamVRCard"
        visible: screen.gameMode.supportsSteamVR
        Layout.fillWidth: true
        icon: "\uD83C\uDFAE"
        title: "SteamVR"
        subtitle: screen.gameMode.steamVRSubtitle
        running: screen.gameMode.steamVRActive
        showInfo: true
        onInfoClicked: Qt.openUrlExternally(screen.gameMode.steamVRDocsUrl)
        onEditClicked: screen.gameMode.editSteamVR()
        onActionClicked: screen.gameMode.toggleSteamVR()
    }
    HandlerCard {
        objectName: "mouseCard"
        Layout.fillWidth: true
        icon: "\uD83D\uDDB1"
        title: "Mouse Handler"
        subtitle: screen.gameMode.mouseSubtitle
        running: screen.gameMode.mouseHandlerActive
        onEditClicked: screen.openMouseDialog()
        onActionClicked: screen.gameMode.toggleMouseHandler()
    }
    HandlerCard {
        objectName: "openTrackCard"
        Layout.fillWidth: true
        icon: "\uD83D\uDCF6"
        title: "OpenTrack"
        subtitle: screen.gameMode.openTrackSubtitle
        running: screen.gameMode.openTrackActive
        onEditClicked: screen.openOpenTrackDialog()
        onActionClicked: screen.gameMode.toggleOpenTrack()
    }
}
