import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The two-button dialog. The buttons only report; the app decides when it closes.
Dialog {
    id: dialog
    objectName: "kDialog"
    property int dialogId: 0
    property string message: ""
    property string cancelText: "Cancel"
    property string confirmText: "Ok"
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.background: "#F5F3FF"
    Material.foreground: AppColors.darkViolet
    header: Label {
        text: dialog.title
        color: AppColors.darkViolet
        font.pixelSize: 20
        font.bold: true
        padding: 24
        bottomPadding: 0
    }
    contentItem: Label {
        text: dialog.message
        color: AppColors.violet600
        wrapMode: Text.Wrap
    }
    Overlay.modal: Rectangle { color: "#99120626" }
    footer: RowLayout {
        spacing: 4
        Item { Layout.fillWidth: true }
        Button {
            objectName: "cancelButton"
            Layout.bottomMargin: 8
            flat: true
            text: dialog.cancelText
            Material.foreground: AppColors.violet600
            onClicked: UI.dialogButton(dialog.dialogId, false)
        }
        Button {
            objectName: "confirmButton"
            flat: true
            text: dialog.confirmText
            Material.foreground: AppColors.violet600
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            onClicked: UI.dialogButton(dialog.dialogId, true)
        }
    }
    onClosed: {
        UI.dialogClosed(dialogId)
        destroy()
    }
}
