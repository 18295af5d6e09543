import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// Which monitor are the glasses? Every current monitor is offered; a tap reports it.
RectangleCard {
    id: card
    objectName: "displaySelection"
    signal displaySelected(var monitor)
    readonly property var monitorsSignal: DeviceModel.monitors

    Component.onCompleted: DeviceModel.refreshAvailableMonitors()

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        RoundButton {
            objectName: "refreshMonitorsButton"
            flat: true
            text: "\u21BB"
            font.pixelSize: 18
            Material.foreground: AppColors.lightViolet
            onClicked: DeviceModel.refreshAvailableMonitors()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: "Choose Desktop to use for Smart Glasses"
                color: "white"
                font.pixelSize: 18
                font.bold: true
            }
            Label {
                text: "Make sure glasses are in extended mode, choose that extended Desktop"
                color: AppColors.lightViolet
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
    Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.violet30050 }
    BusyIndicator {
        objectName: "monitorsSpinner"
        visible: card.monitorsSignal.length === 0
        running: visible
        Layout.alignment: Qt.AlignHCenter
        Material.accent: AppColors.lightViolet
    }
    // The monitors, a list the arrow keys go through.
    ColumnLayout {
        id: rows
        objectName: "monitorRows"
        Layout.fillWidth: true
        spacing: 12
        Keys.onPressed: (event) => ArrowKeys.inList(event, rows)
        Repeater {
            model: card.monitorsSignal
            delegate: ListRow {
                id: row
                objectName: "monitorRow_" + modelData.id // qmllint disable unqualified
                Layout.fillWidth: true
                readonly property string title: modelData.friendlyName // qmllint disable unqualified
                readonly property string subtitle: ArModel.monitorLine(modelData.width, modelData.height, // qmllint disable unqualified
                                                                       modelData.refreshRate)
                onClicked: card.displaySelected(modelData) // qmllint disable unqualified
                contentItem: RowLayout { // qmllint disable deferred-property-id
                    spacing: 12
                    IconSlot {
                        size: 24
                        source: modelData.isPrimary ? "qrc:/assets/computer.svg" : "qrc:/assets/monitor.svg" // qmllint disable unqualified
                        color: modelData.isPrimary ? "#2196F3" : "#9E9E9E" // qmllint disable unqualified
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label { objectName: "monitorTitle"; text: row.title; color: "white"; font.pixelSize: 16; elide: Text.ElideRight; Layout.fillWidth: true }
                        Label { objectName: "monitorSubtitle"; text: row.subtitle; color: AppColors.lightViolet; opacity: 0.85; Layout.fillWidth: true }
                    }
                    Rectangle {
                        objectName: "primaryChip"
                        visible: modelData.isPrimary === true // qmllint disable unqualified
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        radius: 10
                        color: AppColors.violet70050
                        implicitWidth: chipLabel.implicitWidth + 16
                        implicitHeight: chipLabel.implicitHeight + 6
                        Label { id: chipLabel; anchors.centerIn: parent; text: "Primary"; color: "white"; font.pixelSize: 12 }
                    }
                }
            }
        }
    }
}
