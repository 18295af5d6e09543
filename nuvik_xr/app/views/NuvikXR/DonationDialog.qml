import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// An alert whose one action is the donation button; the app decides when it closes.
Dialog {
    id: dialog
    objectName: "donationDialog"
    property int dialogId: 0
    property string message: ""
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 460, 460)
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
        Item { Layout.fillWidth: true }
        BuyMeACoffeeButton {
            objectName: "donationButton"
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            label: "Buy me a Coffee"
            colorName: "yellow"
            onAfterPress: UI.dialogButton(dialog.dialogId, true)
        }
    }
    onClosed: {
        UI.dialogClosed(dialogId)
        destroy()
    }
}
