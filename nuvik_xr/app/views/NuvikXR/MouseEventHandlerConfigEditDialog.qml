import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// The mouse handler's settings. Edits stay in the fields until "Save", which hands the new
// record to `save` and closes; "Cancel" drops them. Stores nothing itself.
LightDialog {
    id: dialog
    objectName: "mouseEventHandlerConfigEditDialog"
    // {sensitivity, invert}: the record being edited.
    property var config: HandlerConfigModel.defaultMouseConfig()
    signal save(var config)

    property bool _invert: config.invert
    property string _sensitivityError: ""

    function _saveConfig() {
        _sensitivityError = HandlerConfigModel.validateMouseSensitivity(sensitivityField.text)
        if (_sensitivityError !== "") return
        dialog.save(HandlerConfigModel.mouseConfigFromFields(sensitivityField.text, _invert))
        dialog.close()
    }

    width: Math.min(parent ? parent.width - 48 : 480, 480)
    height: Math.min(parent ? parent.height - 48 : 560, implicitHeight)
    closePolicy: Popup.CloseOnEscape

    title: "Mouse Handler Configuration"
    titleIcon: "\u2316"

    contentItem: ScrollView { // qmllint disable deferred-property-id
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 12
            Label { text: "Inversion Settings"; color: AppColors.violet600; font.bold: true; font.pixelSize: 16 }
            HandlerSwitchRow {
                objectName: "invertMouse"
                title: "Invert Mouse"
                subtitle: "Invert the direction of the mouse movement."
                checked: dialog._invert
                onToggled: (checked) => dialog._invert = checked
            }
            Label { text: "Sensitivity Settings"; color: AppColors.violet600; font.bold: true; font.pixelSize: 16 }
            HandlerNumberField {
                id: sensitivityField
                objectName: "mouseSensitivity"
                label: "Mouse Sensitivity"
                helpText: "Higher values = more sensitive mouse movement"
                hint: "2000.0"
                icon: "\u26A1"
                suffix: "units"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                error: dialog._sensitivityError
                text: HandlerConfigModel.realText(dialog.config.sensitivity)
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: hintRow.implicitHeight + 20
                radius: 8
                color: "#E3F2FD"
                border.color: "#90CAF9"
                RowLayout {
                    id: hintRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    Label { text: "\u2139"; color: "#1565C0"; font.pixelSize: 18 }
                    Label {
                        objectName: "recommendedRange"
                        text: "Recommended range: 1000-5000. Lower values make mouse movement less sensitive."
                        color: "#1565C0"
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    footer: RowLayout {
        spacing: 4
        Item { Layout.fillWidth: true }
        Button {
            objectName: "cancelButton"
            flat: true
            text: "Cancel"
            Material.foreground: AppColors.violet600
            Layout.bottomMargin: 8
            onClicked: dialog.close()
        }
        Button {
            objectName: "saveButton"
            text: "Save"
            Material.background: AppColors.violet600
            Material.foreground: "white"
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            onClicked: dialog._saveConfig()
        }
    }
}
