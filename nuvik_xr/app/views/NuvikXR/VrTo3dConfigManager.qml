import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// "SteamVR Configuration": the VRto3D driver's file and the SteamVR stream's settings. Pushed by
// game mode with `steamVRConfig` (the stream's settings); `steamVRConfigChanged` carries new
// settings back to game mode. Unsaved edits go with the screen.
AppContainer {
    id: screen
    objectName: "vrTo3dConfigManager"
    property var steamVRConfig: HandlerConfigs.defaultNetworkConfig()
    signal steamVRConfigChanged(var config)
    readonly property alias model: state

    Vrto3dConfigModel {
        id: state
        onSteamVRConfigChanged: (config) => screen.steamVRConfigChanged(config)
    }
    Component.onCompleted: state.load()

    titleRow: Component {
        RowLayout {
            spacing: 8
            Label {
                objectName: "screenTitle"
                text: "SteamVR Configuration"
                color: "white"
                font.pixelSize: 28
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "saveIconButton"
                text: "\uD83D\uDCBE"
                font.pixelSize: 20
                ToolTip.visible: hovered
                ToolTip.text: "Save Configuration"
                onClicked: state.save()
            }
            ToolButton {
                objectName: "menuButton"
                text: "\u2630"
                font.pixelSize: 20
                Material.foreground: AppColors.lightViolet
                ToolTip.visible: hovered
                ToolTip.text: "Open navigation menu"
                onClicked: actions.open()
            }
        }
    }

    Drawer {
        id: actions
        objectName: "actionsPanel"
        edge: Qt.RightEdge
        width: Math.min(screen.width * 0.8, 340)
        height: screen.height
        Material.background: "#F5F3FF"
        Material.foreground: AppColors.darkViolet
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                Label { text: "Actions"; font.bold: true; font.pixelSize: 20; color: AppColors.darkViolet; Layout.fillWidth: true }
                ToolButton {
                    objectName: "closeActions"
                    text: "\u2715"
                    ToolTip.visible: hovered
                    ToolTip.text: "Close"
                    onClicked: actions.close()
                }
            }
            Repeater {
                model: [
                    { name: "save", title: "Save Configuration", subtitle: "Save all changes to config file", icon: "\uD83D\uDCBE", color: AppColors.green },
                    { name: "reload", title: "Reload Configuration", subtitle: "Discard changes and reload from file", icon: "\u21BB", color: AppColors.violet600 },
                    { name: "folder", title: "Open Config Folder", subtitle: "Open the folder containing config files", icon: "\uD83D\uDCC2", color: AppColors.violet600 },
                    { name: "reset", title: "Reset to Defaults", subtitle: "Reset all settings to default values", icon: "\u21BA", color: AppColors.red }
                ]
                delegate: ItemDelegate {
                    objectName: "action_" + modelData.name
                    Layout.fillWidth: true
                    contentItem: RowLayout {
                        spacing: 12
                        Label { text: modelData.icon; color: modelData.color; font.pixelSize: 20 }
                        ColumnLayout {
                            spacing: 0
                            Label { text: modelData.title; color: AppColors.darkViolet; font.pixelSize: 15 }
                            Label { text: modelData.subtitle; color: AppColors.violet600; font.pixelSize: 12 }
                        }
                    }
                    onClicked: {
                        actions.close()
                        if (modelData.name === "save") state.save()
                        else if (modelData.name === "reload") state.load()
                        else if (modelData.name === "folder") state.openFolder()
                        else state.resetToDefaults()
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }

    BusyIndicator {
        objectName: "loadingSpinner"
        visible: state.loading
        running: state.loading
        Layout.alignment: Qt.AlignHCenter
        Material.accent: AppColors.lightViolet
    }

    ColumnLayout {
        objectName: "form"
        visible: !state.loading
        Layout.fillWidth: true
        spacing: 12

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: note.implicitHeight + 24
            radius: 12
            color: "#33FBC02D"
            border.color: AppColors.yellow
            ColumnLayout {
                id: note
                anchors.fill: parent
                anchors.margins: 12
                spacing: 6
                Label {
                    objectName: "noteText"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: AppColors.text
                    text: "Note: Set configuration before launching SteamVR, this is to configure VrTo3d driver"
                }
                Label {
                    objectName: "configDocsLink"
                    text: "<a href='" + state.configDocsUrl + "'>Check VrTo3d Configuration Docs</a>"
                    linkColor: AppColors.lightViolet
                    onLinkActivated: (link) => Qt.openUrlExternally(link)
                }
                Label {
                    objectName: "driverDocsLink"
                    text: "<a href='" + state.driverDocsUrl + "'>Make sure Vrto3d driver is installed, Learn more</a>"
                    linkColor: AppColors.lightViolet
                    onLinkActivated: (link) => Qt.openUrlExternally(link)
                }
            }
        }

        Vrto3dSection {
            objectName: "section_steamvr"
            title: "SteamVR Settings"
            icon: "\uD83C\uDFAE"
            NetworkProtocolConfigEditorDialog {
                objectName: "steamVRSettings"
                Layout.fillWidth: true
                implicitHeight: 760
                config: screen.steamVRConfig
                onSave: (config) => state.networkSettingsSaved(config)
            }
        }

        Vrto3dSection {
            objectName: "section_window"
            title: "Window & Render Settings"
            icon: "\uD83D\uDDA5"
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Vrto3dNumberField { objectName: "window_width"; model: state; real: false; label: "Window Width"; hint: "1920"; value: state.fields.window_width; onEdited: (t) => state.setField("window_width", t) }
                Vrto3dNumberField { objectName: "window_height"; model: state; real: false; label: "Window Height"; hint: "1080"; value: state.fields.window_height; onEdited: (t) => state.setField("window_height", t) }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Vrto3dNumberField { objectName: "render_width"; model: state; real: false; label: "Render Width"; hint: "1920"; value: state.fields.render_width; onEdited: (t) => state.setField("render_width", t) }
                Vrto3dNumberField { objectName: "render_height"; model: state; real: false; label: "Render Height"; hint: "1080"; value: state.fields.render_height; onEdited: (t) => state.setField("render_height", t) }
            }
        }

        Vrto3dSection {
            objectName: "section_display"
            title: "Display Settings"
            icon: "\uD83D\uDC41"
            Repeater {
                model: [
                    [["aspect_ratio", "Aspect Ratio", "1.77778"], ["fov", "FOV", "90.0"]],
                    [["depth", "Depth", "0.4"], ["convergence", "Convergence", "4.0"]],
                    [["display_latency", "Display Latency", "0.011"], ["display_frequency", "Display Frequency", "60.0"]]
                ]
                delegate: RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 12
                    Repeater {
                        model: parent.modelData
                        delegate: Vrto3dNumberField {
                            required property var modelData
                            objectName: modelData[0]
                            model: state
                            label: modelData[1]
                            hint: modelData[2]
                            value: state.fields[modelData[0]]
                            onEdited: (t) => state.setField(modelData[0], t)
                        }
                    }
                }
            }
        }

        Vrto3dSection {
            objectName: "section_toggles"
            title: "Feature Toggles"
            icon: "\u2699"
            Repeater {
                model: [["async_enable", "Async Enable"], ["disable_hotkeys", "Disable Hotkeys"], ["tab_enable", "Tab Enable"],
                        ["reverse_enable", "Reverse Enable"], ["vd_fsbs_hack", "VD FSBS Hack"], ["dash_enable", "Dash Enable"],
                        ["auto_focus", "Auto Focus"]]
                delegate: HandlerSwitchRow {
                    required property var modelData
                    objectName: modelData[0]
                    title: modelData[1]
                    checked: state.switches[modelData[0]]
                    onToggled: (on) => state.setSwitch(modelData[0], on)
                }
            }
        }

        Vrto3dSection {
            objectName: "section_controller"
            title: "Controller Settings"
            icon: "\uD83D\uDD79"
            HandlerSwitchRow { objectName: "pitch_enable"; title: "Pitch Enable"; checked: state.switches.pitch_enable; onToggled: (on) => state.setSwitch("pitch_enable", on) }
            HandlerSwitchRow { objectName: "yaw_enable"; title: "Yaw Enable"; checked: state.switches.yaw_enable; onToggled: (on) => state.setSwitch("yaw_enable", on) }
            Vrto3dKeyDropdown { objectName: "pose_reset_key"; label: "Pose Reset Key"; options: state.keyOptions; value: state.keys.pose_reset_key; onPicked: (v) => state.setKey("pose_reset_key", v) }
            Vrto3dKeyDropdown { objectName: "ctrl_toggle_key"; label: "Ctrl Toggle Key"; options: state.keyOptions; value: state.keys.ctrl_toggle_key; onPicked: (v) => state.setKey("ctrl_toggle_key", v) }
            Vrto3dKeyDropdown { objectName: "ctrl_toggle_type"; label: "Ctrl Toggle Type"; options: state.typeOptions; value: state.keys.ctrl_toggle_type; onPicked: (v) => state.setKey("ctrl_toggle_type", v) }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Vrto3dNumberField { objectName: "pitch_radius"; model: state; label: "Pitch Radius"; hint: "0.0"; value: state.fields.pitch_radius; onEdited: (t) => state.setField("pitch_radius", t) }
                Vrto3dNumberField { objectName: "ctrl_deadzone"; model: state; label: "Ctrl Deadzone"; hint: "0.05"; value: state.fields.ctrl_deadzone; onEdited: (t) => state.setField("ctrl_deadzone", t) }
            }
            Vrto3dNumberField { objectName: "ctrl_sensitivity"; model: state; label: "Ctrl Sensitivity"; hint: "1.0"; value: state.fields.ctrl_sensitivity; onEdited: (t) => state.setField("ctrl_sensitivity", t) }
        }

        Vrto3dSection {
            objectName: "section_user"
            title: "User Settings"
            icon: "\uD83D\uDC64"
            Repeater {
                objectName: "userSettingCards"
                model: state.rows
                delegate: Vrto3dSection {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "userSetting_" + index
                    title: modelData.title
                    subtitle: modelData.subtitle
                    expanded: modelData.expanded
                    color: "white"
                    onToggled: (open) => state.setRowValue(index, "expanded", open)
                    trailing: Component {
                        ToolButton {
                            objectName: "removeUserSetting"
                            text: "\uD83D\uDDD1"
                            Material.foreground: AppColors.red
                            ToolTip.visible: hovered
                            ToolTip.text: "Remove"
                            onClicked: state.removeUserSetting(card.index)
                        }
                    }
                    Vrto3dKeyDropdown { objectName: "user_load_key"; label: "User Load Key"; options: state.keyOptions; value: card.modelData.loadKey; onPicked: (v) => state.setRowValue(card.index, "loadKey", v) }
                    Vrto3dKeyDropdown { objectName: "user_store_key"; label: "User Store Key"; options: state.keyOptions; value: card.modelData.storeKey; onPicked: (v) => state.setRowValue(card.index, "storeKey", v) }
                    Vrto3dKeyDropdown { objectName: "user_key_type"; label: "User Key Type"; options: state.typeOptions; value: card.modelData.keyType; onPicked: (v) => state.setRowValue(card.index, "keyType", v) }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        Vrto3dNumberField { objectName: "user_depth"; model: state; label: "User Depth"; hint: "0.4"; value: card.modelData.depth; onEdited: (t) => state.setRowValue(card.index, "depth", t) }
                        Vrto3dNumberField { objectName: "user_convergence"; model: state; label: "User Convergence"; hint: "4.0"; value: card.modelData.convergence; onEdited: (t) => state.setRowValue(card.index, "convergence", t) }
                    }
                }
            }
            Button {
                objectName: "addUserSetting"
                text: "Add User Setting"
                Material.background: AppColors.violet600
                Material.foreground: "white"
                onClicked: state.addUserSetting()
            }
        }
    }
}
