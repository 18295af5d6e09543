import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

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
    readonly property FocusReturn focusReturn: FocusReturn {}
    onAboutToShow: focusReturn.remember(dialog)
    onClosed: focusReturn.giveBack()
    // A symbol shown before the title, if any.
    property string titleIcon: ""
    header: RowLayout {
        visible: dialog.title !== ""
        spacing: 10
        Label {
            visible: dialog.titleIcon !== ""
            text: dialog.titleIcon
            color: AppColors.violet600
            font.pixelSize: 22
            Layout.leftMargin: 24
            Layout.topMargin: 24
        }
        Label {
            objectName: "dialogTitle"
            text: dialog.title
            color: AppColors.darkViolet
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.leftMargin: dialog.titleIcon === "" ? 24 : 0
            Layout.rightMargin: 24
            Layout.topMargin: 24
        }
    }
}
