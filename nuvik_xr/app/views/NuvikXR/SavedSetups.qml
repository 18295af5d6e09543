import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The layouts saved from the renderer's own menu: a tap hands one back, the trash deletes it.
AppContainer {
    id: screen
    objectName: "SavedSetups"
    property var selectionAction: null

    SavedSetupsModel { id: store }
    Component.onCompleted: store.refresh()

    BusyIndicator {
        objectName: "savedSetupsLoading"
        visible: !store.loaded
        running: visible
        Layout.alignment: Qt.AlignHCenter
        Material.accent: AppColors.lightViolet
    }
    Label {
        objectName: "noSavedSetups"
        visible: store.loaded && store.setups.length === 0
        Layout.alignment: Qt.AlignHCenter
        text: "No saved setups, save a setup from ArSpace menu to see them here"
        color: "white"
        font.pixelSize: 16
    }
    Repeater {
        model: store.loaded ? store.setups : []
        RectangleCard {
            id: card
            objectName: "savedSetupCard"
            required property var modelData
            Layout.fillWidth: true
            padding: 12
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    TapHandler {
                        onTapped: if (screen.selectionAction) screen.selectionAction(card.modelData) // qmllint disable unqualified
                    }
                    Label {
                        objectName: "savedSetupTitle"
                        Layout.fillWidth: true
                        text: card.modelData.title
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                    }
                    Label {
                        objectName: "savedSetupSubtitle"
                        Layout.fillWidth: true
                        text: card.modelData.subtitle
                        visible: text !== ""
                        color: AppColors.lightViolet
                    }
                }
                RemoveIconButton {
                    objectName: "deleteSetupButton"
                    onClicked: store.remove(card.modelData.name) // qmllint disable unqualified
                }
            }
        }
    }
}
