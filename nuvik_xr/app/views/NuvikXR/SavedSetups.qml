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
    // The layouts, a card a row: the arrow keys go down a column (the cards, or their deletes)
    // and across a card.
    ColumnLayout {
        id: cards
        Layout.fillWidth: true
        spacing: 12
        Keys.onPressed: (event) => ArrowKeys.inGrid(event, cards, 2)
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
                    // A tap, Space or Enter on the card hands the layout back.
                    TapArea {
                        objectName: "savedSetupButton"
                        Layout.fillWidth: true
                        focusBox: card
                        onClicked: if (screen.selectionAction) screen.selectionAction(card.modelData) // qmllint disable unqualified
                        contentItem: ColumnLayout { // qmllint disable deferred-property-id
                            spacing: 2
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
                    }
                    RemoveIconButton {
                        objectName: "deleteSetupButton"
                        onClicked: store.remove(card.modelData.name) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
