import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// An alert whose one action is the donation button; the app decides when it closes.
LightDialog {
    id: dialog
    objectName: "donationDialog"
    property int dialogId: 0
    property string message: ""
    width: Math.min(parent ? parent.width - 48 : 460, 460)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    contentItem: Label {
        text: dialog.message
        color: AppColors.violet600
        wrapMode: Text.Wrap
    }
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
