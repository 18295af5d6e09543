import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import NuvikXR.Services

// The network form inside a modal dialog, as game mode shows it for a stream. "Cancel" closes
// it; after "Save" the caller decides (game mode closes it first).
Dialog {
    id: dialog
    objectName: "networkProtocolConfigDialog"
    property string formTitle: ""
    property var config: HandlerConfigs.defaultNetworkConfig()
    signal save(var config)

    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 520, 520)
    height: Math.min(parent ? parent.height - 48 : 900, 900)
    padding: 0
    closePolicy: Popup.CloseOnEscape
    Material.background: "#F5F3FF"
    Overlay.modal: Rectangle { color: "#99120626" }

    contentItem: NetworkProtocolConfigEditorDialog {
        title: dialog.formTitle
        config: dialog.config
        onSave: (config) => dialog.save(config)
        onCancelled: dialog.close()
    }
}
