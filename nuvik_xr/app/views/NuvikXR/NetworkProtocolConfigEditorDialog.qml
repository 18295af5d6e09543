import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// A UDP stream's settings, as a form its caller places in a dialog or a screen. "Save" hands the
// new record to `save` and leaves the form open; "Cancel" tells `cancelled`, and whoever shows the
// form closes what it shows (its dialog, its screen). Stores nothing itself.
// In a dialog the fields scroll and the two buttons stay below them; embedded in a page that
// scrolls (`embedded`), the form takes its full height and leaves the scrolling to the page.
Pane {
    id: form
    objectName: "networkProtocolConfigEditorDialog"
    // Shown with a settings icon above the form when not empty.
    property string title: ""
    // {host, port, enableYaw, ..., invertRoll, sensitivity}: the record being edited.
    property var config: HandlerConfigModel.defaultNetworkConfig()
    signal save(var config)
    signal cancelled()
    property bool embedded: false

    property bool _enableYaw: config.enableYaw
    property bool _enablePitch: config.enablePitch
    property bool _enableRoll: config.enableRoll
    property bool _invertYaw: config.invertYaw
    property bool _invertPitch: config.invertPitch
    property bool _invertRoll: config.invertRoll
    property string _hostError: ""
    property string _portError: ""
    property string _sensitivityError: ""

    function _saveConfig() {
        _hostError = HandlerConfigModel.validateHost(hostField.text)
        _portError = HandlerConfigModel.validatePort(portField.text)
        _sensitivityError = HandlerConfigModel.validateNetworkSensitivity(sensitivityField.text)
        if (_hostError !== "" || _portError !== "" || _sensitivityError !== "") return
        form.save(HandlerConfigModel.networkConfigFromFields(hostField.text, portField.text, sensitivityField.text,
                                                         _enableYaw, _enablePitch, _enableRoll,
                                                         _invertYaw, _invertPitch, _invertRoll))
    }

    padding: 16
    Material.theme: Material.Light
    Material.background: AppColors.lightSurface
    Material.foreground: AppColors.darkViolet
    Material.accent: AppColors.violet600

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 10
        RowLayout {
            visible: form.title !== ""
            spacing: 8
            Layout.bottomMargin: 8
            Label { text: "\u2699"; color: AppColors.violet600; font.pixelSize: 22 }
            Label {
                objectName: "formTitle"
                text: form.title
                color: AppColors.darkViolet
                font.pixelSize: 20
                font.bold: true
            }
        }
        ScrollView {
            id: scroller
            objectName: "formScroller"
            Layout.fillWidth: true
            Layout.fillHeight: !form.embedded
            implicitHeight: fields.implicitHeight
            clip: !form.embedded
            contentWidth: availableWidth
            // Embedded, the wheel and drags go on to the page around it: neither the view nor
            // its flickable takes them.
            wheelEnabled: !form.embedded
            Binding { target: scroller.contentItem; property: "interactive"; value: !form.embedded }
            ColumnLayout {
                id: fields
                width: scroller.availableWidth
                spacing: 10
                Label { text: "Network Configuration"; color: AppColors.violet600; font.bold: true; font.pixelSize: 16 }
                HandlerNumberField {
                    id: hostField
                    objectName: "host"
                    label: "Host"
                    iconSource: "qrc:/assets/computer.svg"
                    hint: "127.0.0.1 or localhost"
                    error: form._hostError
                    text: form.config.host
                }
                HandlerNumberField {
                    id: portField
                    objectName: "port"
                    label: "Port"
                    icon: "\u21C4"
                    hint: "4242"
                    inputMethodHints: Qt.ImhDigitsOnly
                    error: form._portError
                    text: String(form.config.port)
                }
                Label { text: "Sensitivity Settings"; color: AppColors.violet600; font.bold: true; font.pixelSize: 16 }
                HandlerNumberField {
                    id: sensitivityField
                    objectName: "sensitivity"
                    label: "Sensitivity"
                    icon: "\u26A1"
                    hint: "2.0"
                    suffix: "units"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    error: form._sensitivityError
                    text: HandlerConfigModel.realText(form.config.sensitivity)
                }
                Label { text: "Axis Configuration"; color: AppColors.violet600; font.bold: true; font.pixelSize: 16 }
                HandlerSwitchRow { objectName: "enableYaw"; title: "Enable Yaw"; checked: form._enableYaw; onToggled: (c) => form._enableYaw = c }
                HandlerSwitchRow { objectName: "enablePitch"; title: "Enable Pitch"; checked: form._enablePitch; onToggled: (c) => form._enablePitch = c }
                HandlerSwitchRow { objectName: "enableRoll"; title: "Enable Roll"; checked: form._enableRoll; onToggled: (c) => form._enableRoll = c }
                Label { text: "Inversion Settings"; color: AppColors.violet600; font.bold: true; font.pixelSize: 16 }
                HandlerSwitchRow { objectName: "invertYaw"; title: "Invert Yaw"; checked: form._invertYaw; onToggled: (c) => form._invertYaw = c }
                HandlerSwitchRow { objectName: "invertPitch"; title: "Invert Pitch"; checked: form._invertPitch; onToggled: (c) => form._invertPitch = c }
                HandlerSwitchRow { objectName: "invertRoll"; title: "Invert Roll"; checked: form._invertRoll; onToggled: (c) => form._invertRoll = c }
            }
        }
        RowLayout {
            objectName: "formButtons"
            Layout.fillWidth: true
            Layout.topMargin: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelButton"
                flat: true
                text: "Cancel"
                Material.foreground: AppColors.violet600
                onClicked: form.cancelled()
            }
            Button {
                objectName: "saveButton"
                text: "Save"
                Material.background: AppColors.violet600
                Material.foreground: "white"
                onClicked: form._saveConfig()
            }
        }
    }
}
