import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// A new virtual desktop: a size from the offered ones, a refresh rate it offers, and the add.
AppContainer {
    id: screen
    objectName: "AddVirtualDisplays"
    subtitle: "Select a resolution for your new desktop"

    property var chosenRow: null
    property int refreshRate: 60
    property string displayName: VirtualDisplayModel.uniqueName("Virtual Desktop")
    property int pendingRequest: -1

    function choose(row) {
        refreshRate = VirtualDisplayModel.initialRefreshRate(row.refreshRates)
        chosenRow = row
    }
    function addDisplay() {
        if (chosenRow === null || pendingRequest !== -1) return
        pendingRequest = VirtualDisplayModel.addVirtualMonitor(chosenRow.width, chosenRow.height, refreshRate, displayName)
    }

    Connections {
        target: VirtualDisplayModel
        function onAddFinished(request, succeeded) {
            if (request !== screen.pendingRequest) return
            screen.pendingRequest = -1
            // Only a screen that is still shown closes itself.
            if (succeeded && screen.StackView.view !== null && screen.StackView.status === StackView.Active)
                screen.StackView.view.pop()
        }
    }

    Label { text: "Resolution"; color: "white"; font.pixelSize: 16 }
    DisplayResolutionPicker {
        Layout.fillWidth: true
        onRowPicked: (row) => screen.choose(row)
    }
    AppTextField {
        objectName: "displayNameField"
        visible: VirtualDisplayModel.canAddVirtualDisplayName
        Layout.fillWidth: true
        text: screen.displayName
        onTextEdited: screen.displayName = text
    }
    Label { text: "Refresh Rate"; color: "white"; font.pixelSize: 16 }
    MyDropdown {
        objectName: "refreshRateDropdown"
        Layout.fillWidth: true
        items: screen.chosenRow === null ? [] : screen.chosenRow.refreshRates
        selected: screen.refreshRate
        labelOf: function (rate) { return rate + " Hz" }
        onPicked: (rate) => screen.refreshRate = rate
    }
    Button {
        objectName: "addVirtualMonitorButton"
        text: "Add Virtual Monitor"
        Layout.alignment: Qt.AlignHCenter
        Material.background: AppColors.violet600
        onClicked: screen.addDisplay()
    }
}
