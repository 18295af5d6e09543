import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The immersive environments: the models of the assets folder, each switched on or off for the
// renderer's next start, and the additions from a GLB file, a ZIP archive or a glTF folder.
AppContainer {
    id: screen
    objectName: "ManageEnvironment"
    // The frame shows its slogan for an empty text; this screen has no subtitle.
    subtitle: " "

    property alias model: environments
    readonly property var assets: environments.assets

    function pickAndAddFile() { assetTypeDialog.open() }

    ManageEnvironmentModel {
        id: environments
        onFilePickRequested: (extension) => picker.ask(extension)
        onFolderPickRequested: picker.ask("")
        onNameRequested: (suggested) => nameDialog.ask(suggested)
    }

    titleRow: Component {
        RowLayout {
            spacing: 12
            Label { text: "\u25C8"; color: AppColors.lightViolet; font.pixelSize: 28 }
            Label {
                objectName: "immersiveTitle"
                text: "Immersive Assets"
                color: "white"
                font.pixelSize: 28
                font.bold: true
            }
            ToolButton {
                objectName: "assetsInfoButton"
                text: "\u24D8"
                font.pixelSize: 20
                Material.foreground: AppColors.lightViolet
                onClicked: Qt.openUrlExternally(environments.docsUrl) // qmllint disable unqualified
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "addAssetButton"
                text: "+"
                font.pixelSize: 24
                Material.foreground: AppColors.lightViolet
                onClicked: screen.pickAndAddFile() // qmllint disable unqualified
            }
            ToolButton {
                objectName: "refreshAssetsButton"
                text: "\u21BB"
                font.pixelSize: 22
                Material.foreground: AppColors.lightViolet
                onClicked: environments.loadGltfFiles() // qmllint disable unqualified
            }
        }
    }

    Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.violet30050 }
    Label {
        text: "Enable assets to load them in ArSpace"
        color: AppColors.lightViolet
        font.pixelSize: 16
    }

    ColumnLayout {
        visible: screen.assets.length === 0
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        spacing: 16
        Label {
            objectName: "noAssetsLabel"
            Layout.alignment: Qt.AlignHCenter
            text: "No immersive assets found, please add"
            color: AppColors.lightViolet
            font.pixelSize: 16
        }
        Button {
            objectName: "addAssetEmptyButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Add Asset"
            Material.background: AppColors.violet600
            onClicked: screen.pickAndAddFile()
        }
    }

    // The environments, a list of switches the arrow keys go through.
    ColumnLayout {
        id: assetCards
        Layout.fillWidth: true
        spacing: 12
        Keys.onPressed: (event) => ArrowKeys.inList(event, assetCards)
        Repeater {
            model: screen.assets
            delegate: RectangleCard {
                required property var modelData
                required property int index
                objectName: "assetCard" + index
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        RowLayout {
                            spacing: 8
                            Label { text: "\u25A3"; color: AppColors.lightViolet; font.pixelSize: 18 }
                            Label {
                                objectName: "assetName"
                                text: modelData.name // qmllint disable unqualified
                                color: "white"
                                font.pixelSize: 18
                                font.bold: true
                            }
                        }
                        Label {
                            objectName: "assetFileName"
                            text: modelData.fileName // qmllint disable unqualified
                            color: AppColors.lightViolet
                            opacity: 0.85
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                    }
                    AppSwitch {
                        id: assetSwitch
                        objectName: "assetSwitch"
                        property string path: modelData.path // qmllint disable unqualified
                        checked: modelData.enabled // qmllint disable unqualified
                        onToggled: {
                            environments.setEnabled(modelData.name, modelData.path, checked) // qmllint disable unqualified
                            // The list decides: a refused change shows the stored state again.
                            checked = Qt.binding(() => modelData.enabled)
                        }
                    }
                }
            }
        }
    }

    LightDialog {
        id: assetTypeDialog
        objectName: "assetTypeDialog"
        parent: Overlay.overlay
        width: Math.min(Overlay.overlay ? Overlay.overlay.width - 48 : 420, 420)
        title: "Select Asset Type"

        // Each entry closes the dialog before it acts.
        readonly property var entries: [
            { key: "assetTypeFolder", title: "GLTF Folder", subtitle: "Select a folder containing GLTF files",
              run: () => environments.addFolder() },
            { key: "assetTypeZip", title: "ZIP File", subtitle: "Select a .zip file containing GLTF",
              run: () => environments.addFile("zip") },
            { key: "assetTypeGlb", title: "GLB File", subtitle: "Select a .glb file",
              run: () => environments.addFile("glb") },
            { key: "assetTypeManage", title: "Manage Assets", subtitle: "Manage the assets in the assets folder",
              run: () => environments.manageAssets() }
        ]

        contentItem: ColumnLayout { // qmllint disable deferred-property-id
            id: assetTypes
            spacing: 0
            Keys.onPressed: (event) => ArrowKeys.inList(event, assetTypes)
            Repeater {
                model: assetTypeDialog.entries
                delegate: ColumnLayout {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    Rectangle {
                        visible: index > 0 // qmllint disable unqualified
                        Layout.fillWidth: true
                        height: 1
                        color: AppColors.violet30050
                    }
                    ListRow {
                        objectName: modelData.key // qmllint disable unqualified
                        Layout.fillWidth: true
                        text: modelData.title // qmllint disable unqualified
                        contentItem: ColumnLayout {
                            spacing: 2
                            Label { text: modelData.title; color: AppColors.darkViolet; font.pixelSize: 16; font.bold: true } // qmllint disable unqualified
                            Label { text: modelData.subtitle; color: AppColors.violet600 } // qmllint disable unqualified
                        }
                        onClicked: {
                            assetTypeDialog.close() // qmllint disable unqualified
                            modelData.run()
                        }
                    }
                }
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "assetTypeCancel"
                text: "Cancel"
                flat: true
                Material.foreground: AppColors.violet600
                onClicked: assetTypeDialog.close()
            }
        }
    }

    LightDialog {
        id: nameDialog
        objectName: "assetNameDialog"
        parent: Overlay.overlay
        width: Math.min(Overlay.overlay ? Overlay.overlay.width - 48 : 420, 420)
        title: "Enter Asset Name"
        closePolicy: Popup.CloseOnEscape
        property string error: ""
        property bool answered: false

        function ask(suggested) {
            nameField.text = suggested
            error = ""
            answered = false
            open()
            nameField.forceActiveFocus()
        }
        function confirm() {
            const message = environments.nameError(nameField.text)
            error = message
            if (message !== "") return
            answered = true
            close()
            environments.nameChosen(nameField.text)
        }

        contentItem: ColumnLayout { // qmllint disable deferred-property-id
            spacing: 4
            Label { text: "Asset Name"; color: AppColors.violet600 }
            AppTextField {
                id: nameField
                objectName: "assetNameField"
                Layout.fillWidth: true
                placeholderText: "Enter a unique name for this asset"
                failed: nameDialog.error !== ""
                focus: true
                onAccepted: nameDialog.confirm()
            }
            Label {
                objectName: "assetNameError"
                Layout.fillWidth: true
                visible: nameDialog.error !== ""
                text: nameDialog.error
                color: AppColors.red
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "assetNameCancel"
                text: "Cancel"
                flat: true
                Material.foreground: AppColors.violet600
                onClicked: nameDialog.close()
            }
            Button {
                objectName: "assetNameOk"
                text: "OK"
                flat: true
                Material.foreground: AppColors.violet600
                onClicked: nameDialog.confirm()
            }
        }
        onClosed: if (!answered) environments.nameCancelled()
    }

    AssetFilePicker {
        id: picker
        parent: Overlay.overlay
        startFolder: environments.homeFolder
        onPicked: (location) => environments.pickFinished(location)
        onCancelled: environments.pickCancelled()
    }
}
