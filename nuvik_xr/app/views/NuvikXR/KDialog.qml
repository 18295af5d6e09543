import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The two-button dialog. The buttons only report; the app decides when it closes.
LightDialog {
    id: dialog
    objectName: "kDialog"
    property int dialogId: 0
    property string message: ""
    property string cancelText: "Cancel"
    property string confirmText: "Ok"
    // The confirm button resets or removes something: it is drawn in red.
    property bool destructive: false
    width: Math.min(parent ? parent.width - 48 : 420, 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    contentItem: Label {
        objectName: "dialogMessage"
        text: dialog.message
        color: AppColors.violet600
        wrapMode: Text.Wrap
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "cancelButton"
            Layout.bottomMargin: 8
            flat: true
            text: dialog.cancelText
            Material.foreground: AppColors.violet600
            onClicked: UI.dialogButton(dialog.dialogId, false)
        }
        Loader {
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            sourceComponent: dialog.destructive ? destructiveConfirm : plainConfirm
        }
    }
    Component {
        id: plainConfirm
        Button {
            objectName: "confirmButton"
            flat: true
            text: dialog.confirmText // qmllint disable unqualified
            Material.foreground: AppColors.violet600
            onClicked: UI.dialogButton(dialog.dialogId, true) // qmllint disable unqualified
        }
    }
    Component {
        id: destructiveConfirm
        DestructiveButton {
            objectName: "confirmButton"
            text: dialog.confirmText // qmllint disable unqualified
            onClicked: UI.dialogButton(dialog.dialogId, true) // qmllint disable unqualified
        }
    }
    onClosed: {
        UI.dialogClosed(dialogId)
        destroy()
    }
}
