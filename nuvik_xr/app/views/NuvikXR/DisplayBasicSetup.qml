import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The quick start: one of ten fixed layouts of desktops of one chosen size.
ColumnLayout {
    id: setup
    objectName: "basicSetup"
    property var device: null
    signal switchToAdvanced()
    property string selectedLayout: ArModel.selectedLayout
    property int desktopWidth: 1920
    property int desktopHeight: 1080
    spacing: 16

    function selectLayout(name) {
        selectedLayout = name
        ArModel.selectLayout(name)
    }
    function launch() { ArModel.launchFixedSetup(selectedLayout, desktopWidth, desktopHeight) }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Label { text: "\u25A6"; color: AppColors.lightViolet; font.pixelSize: 20 }
        Label { text: "Select a layout"; color: "white"; font.pixelSize: 18; font.bold: true }
        Item { Layout.fillWidth: true }
        TooltipWrapper {
            id: advancedTooltip
            key: "advanced_button"
            text: "Click to switch to advanced setup"
            OutlinedButton {
                objectName: "advancedButton"
                text: "Advanced"
                onClicked: setup.switchToAdvanced()
            }
        }
        ConnectArSpaceButton {
            connectAction: function () { setup.launch() }
            tooltipDoneAction: function () { advancedTooltip.showTooltip() }
        }
    }

    ArSpaceButtons {
        Layout.fillWidth: true
        types: ["arrange", "addDesktop", "pickTarget", "removeAll", "enterArSpace", "calibrate"]
    }

    DisplayResolutionPicker {
        Layout.fillWidth: true
        Layout.maximumWidth: 600
        onRowPicked: (row) => {
            setup.desktopWidth = row.width
            setup.desktopHeight = row.height
        }
    }

    // The layouts, a grid the arrow keys go through.
    GridLayout {
        id: layoutGrid
        objectName: "layoutGrid"
        columns: 3
        columnSpacing: 12
        rowSpacing: 12
        Layout.fillWidth: true
        Layout.maximumWidth: 600
        Keys.onPressed: (event) => ArrowKeys.inGrid(event, layoutGrid, layoutGrid.columns)
        Repeater {
            model: ArModel.layouts
            delegate: TapArea {
                id: tile
                objectName: "layoutTile_" + modelData.name // qmllint disable unqualified
                readonly property bool selected: modelData.name === setup.selectedLayout // qmllint disable unqualified
                readonly property string displayName: modelData.displayName // qmllint disable unqualified
                // Narrower where the window is, down to what the ultra-wide preview needs.
                Layout.fillWidth: true
                Layout.minimumWidth: 164
                Layout.preferredWidth: 184
                Layout.preferredHeight: 124
                onClicked: setup.selectLayout(modelData.name) // qmllint disable unqualified
                background: Rectangle {
                    radius: 8
                    // Lit where the pointer or the keyboard is, so that the focus is not taken for
                    // the chosen tile's outline.
                    color: tile.hovered || tile.visualFocus ? "#26FFFFFF" : "transparent"
                    border.width: tile.selected ? 2 : 0
                    border.color: "orange"
                }
                contentItem: Item { // qmllint disable deferred-property-id
                    ColumnLayout {
                        anchors.centerIn: parent
                        spacing: 6
                        GridPreview {
                            Layout.alignment: Qt.AlignHCenter
                            layout: modelData.name // qmllint disable unqualified
                            Layout.preferredWidth: modelData.name === "ultrawide219" ? 160 : 120 // qmllint disable unqualified
                            Layout.preferredHeight: 80
                        }
                        Label {
                            Layout.alignment: Qt.AlignHCenter
                            text: tile.displayName
                            color: tile.selected ? "orange" : "white"
                            font.bold: tile.selected
                        }
                    }
                }
            }
        }
    }
}
