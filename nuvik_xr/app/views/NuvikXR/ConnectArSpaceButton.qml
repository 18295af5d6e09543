import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// Launches and stops the renderer. `connectAction` is what launching means in the setup that
// embeds it; `tooltipDoneAction` runs once this button's first-run tooltip is over.
TooltipWrapper {
    id: wrapper
    property var connectAction: null
    property var tooltipDoneAction: null
    readonly property bool arSpaceConnected: ArSpaceService.arSpaceConnected
    readonly property bool arSpaceConnecting: ArSpaceService.arSpaceConnecting
    property int pendingTicket: -1

    key: "connect_ar_space_button"
    text: "After setting up, click on button to launch ArSpace"
    onDone: if (tooltipDoneAction) tooltipDoneAction() // qmllint disable type

    function onConnectTap() {
        const ticket = ArModel.connectTap()
        if (ticket !== -1) pendingTicket = ticket
    }

    Connections {
        target: ArModel
        function onConnectApproved(ticket) {
            if (ticket !== wrapper.pendingTicket) return
            wrapper.pendingTicket = -1
            if (wrapper.connectAction) wrapper.connectAction() // qmllint disable type
        }
    }
    Timer { interval: 1000; running: true; onTriggered: wrapper.showTooltip() }

    Button {
        id: button
        objectName: "connectArSpaceButton"
        highlighted: true
        Material.accent: AppColors.lightViolet
        Material.foreground: AppColors.violet600
        text: wrapper.arSpaceConnecting ? "" : (wrapper.arSpaceConnected ? "Disconnect" : "Launch")
        contentItem: RowLayout {
            spacing: 8
            Label { text: "\u25B6"; color: AppColors.violet600; font.pixelSize: 14 }
            Label {
                visible: !wrapper.arSpaceConnecting
                text: button.text
                color: AppColors.violet600
                font.bold: true
            }
            BusyIndicator {
                objectName: "connectingIndicator"
                visible: wrapper.arSpaceConnecting
                running: visible
                implicitWidth: 20
                implicitHeight: 20
                Material.accent: AppColors.violet600
            }
        }
        onClicked: wrapper.onConnectTap()
    }
}
