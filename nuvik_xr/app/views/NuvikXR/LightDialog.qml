import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The app's dialogs: modal, centred, on a light surface whose controls take the light style,
// with the title in bold dark violet.
Dialog {
    id: dialog
    modal: true
    anchors.centerIn: parent
    Material.theme: Material.Light
    Material.background: AppColors.lightSurface
    Material.foreground: AppColors.darkViolet
    Material.accent: AppColors.violet600
    Overlay.modal: Rectangle { color: "#99120626" }
    header: Label {
        objectName: "dialogTitle"
        visible: dialog.title !== ""
        text: dialog.title
        color: AppColors.darkViolet
        font.pixelSize: 20
        font.bold: true
        elide: Text.ElideRight
        padding: 24
        bottomPadding: 0
    }
}
