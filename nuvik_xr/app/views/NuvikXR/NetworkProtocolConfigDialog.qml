import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import NuvikXR.Services

// The network form inside a modal dialog, as game mode shows it for a stream. "Cancel" closes
// it; after "Save" the caller decides (game mode closes it first). The fields scroll within the
// window's height; the buttons stay in view below them.
LightDialog {
    id: dialog
    objectName: "networkProtocolConfigDialog"
    property string formTitle: ""
    property var config: HandlerConfigModel.defaultNetworkConfig()
    signal save(var config)

    width: Math.min(parent ? parent.width - 48 : 520, 520)
    height: Math.min(parent ? parent.height - 48 : 900, implicitHeight)
    padding: 0
    closePolicy: Popup.CloseOnEscape

    contentItem: NetworkProtocolConfigEditorDialog {
        title: dialog.formTitle
        config: dialog.config
        onSave: (config) => dialog.save(config)
        onCancelled: dialog.close()
    }
}
