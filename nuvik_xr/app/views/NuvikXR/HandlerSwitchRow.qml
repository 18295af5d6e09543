import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One titled switch of the handler editors.
RowLayout {
    id: row
    property string title: ""
    property string subtitle: ""
    property bool checked: false
    signal toggled(bool checked)
    Layout.fillWidth: true
    spacing: 12
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label { text: row.title; color: AppColors.darkViolet; font.pixelSize: 15; Layout.fillWidth: true }
        Label {
            visible: row.subtitle !== ""
            text: row.subtitle
            color: AppColors.violet600
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
    AppSwitch {
        objectName: row.objectName + "Switch"
        checked: row.checked
        onToggled: row.toggled(checked)
    }
}
