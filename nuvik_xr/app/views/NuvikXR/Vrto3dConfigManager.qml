import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR.Services

// "SteamVR Configuration": the VRto3D driver's file and the SteamVR stream's settings. Pushed by
// game mode with `steamVRConfig` (the stream's settings); `steamVRSettingsSaved` carries new
// settings back to game mode. Unsaved edits go with the screen.
AppContainer {
    id: screen
    objectName: "vrto3dConfigManager"
    property var steamVRConfig: HandlerConfigModel.defaultNetworkConfig()
    signal steamVRSettingsSaved(var config)
    readonly property alias model: vr

    Vrto3dConfigModel {
        id: vr
        onSteamVRConfigChanged: (config) => screen.steamVRSettingsSaved(config)
    }
    Component.onCompleted: vr.load()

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
                ToolTip.visible: hovered || visualFocus
                ToolTip.text: "Save Configuration"
                onClicked: vr.save() // qmllint disable unqualified
            }
            ToolButton {
                objectName: "menuButton"
                text: "\u2630"
                font.pixelSize: 20
                Material.foreground: AppColors.lightViolet
                ToolTip.visible: hovered || visualFocus
                ToolTip.text: "Open navigation menu"
                onClicked: actions.open() // qmllint disable unqualified
            }
        }
    }

    Drawer {
        id: actions
        objectName: "actionsPanel"
        edge: Qt.RightEdge
        width: Math.min(screen.width * 0.8, 340)
        height: screen.height
        Material.theme: Material.Light
        Material.background: AppColors.lightSurface
        Material.foreground: AppColors.darkViolet
        readonly property FocusReturn focusReturn: FocusReturn {}
        onAboutToShow: focusReturn.remember(actions)
        onClosed: focusReturn.giveBack()
        ColumnLayout {
            id: actionEntries
            anchors.fill: parent
            anchors.margins: 12
            spacing: 4
            Keys.onPressed: (event) => ArrowKeys.inList(event, actionEntries)
            RowLayout {
                Layout.fillWidth: true
                Label { text: "Actions"; font.bold: true; font.pixelSize: 20; color: AppColors.darkViolet; Layout.fillWidth: true }
                ToolButton {
                    objectName: "closeActions"
                    text: "\u2715"
                    ToolTip.visible: hovered || visualFocus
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
                delegate: ListRow {
                    objectName: "action_" + modelData.name // qmllint disable unqualified
                    Layout.fillWidth: true
                    contentItem: RowLayout {
                        spacing: 12
                        IconSlot { glyph: modelData.icon; color: modelData.color } // qmllint disable unqualified
                        // Takes what the row has to spare: the titles start where the slot ends.
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label { objectName: "actionTitle"; Layout.fillWidth: true; text: modelData.title; color: AppColors.darkViolet; font.pixelSize: 15 } // qmllint disable unqualified
                            Label { Layout.fillWidth: true; text: modelData.subtitle; color: AppColors.violet600; font.pixelSize: 12 } // qmllint disable unqualified
                        }
                    }
                    onClicked: {
                        actions.close() // qmllint disable unqualified
                        if (modelData.name === "save") vr.save()
                        else if (modelData.name === "reload") vr.load()
                        else if (modelData.name === "folder") vr.openFolder()
                        else vr.resetToDefaults()
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }

    BusyIndicator {
        objectName: "loadingSpinner"
        visible: vr.loading
        running: vr.loading
        Layout.alignment: Qt.AlignHCenter
        Material.accent: AppColors.lightViolet
    }

    ColumnLayout {
        objectName: "form"
        visible: !vr.loading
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
                LinkButton {
                    objectName: "configDocsLink"
                    text: "Check VrTo3d Configuration Docs"
                    url: vr.configDocsUrl
                }
                LinkButton {
                    objectName: "driverDocsLink"
                    text: "Make sure Vrto3d driver is installed, Learn more"
                    url: vr.driverDocsUrl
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
                embedded: true
                background: null
                padding: 0
                config: screen.steamVRConfig
                onSave: (config) => vr.networkSettingsSaved(config)
                // Closes the screen, back to game mode; unsaved edits go with it.
                onCancelled: screen.goBack()
            }
        }

        Vrto3dSection {
            objectName: "section_window"
            title: "Window & Render Settings"
            icon: "\uD83D\uDDA5"
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Vrto3dNumberField { objectName: "window_width"; model: vr; real: false; label: "Window Width"; hint: "1920"; value: vr.fields.window_width; onEdited: (t) => vr.setField("window_width", t) } // qmllint disable type
                Vrto3dNumberField { objectName: "window_height"; model: vr; real: false; label: "Window Height"; hint: "1080"; value: vr.fields.window_height; onEdited: (t) => vr.setField("window_height", t) } // qmllint disable type
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Vrto3dNumberField { objectName: "render_width"; model: vr; real: false; label: "Render Width"; hint: "1920"; value: vr.fields.render_width; onEdited: (t) => vr.setField("render_width", t) } // qmllint disable type
                Vrto3dNumberField { objectName: "render_height"; model: vr; real: false; label: "Render Height"; hint: "1080"; value: vr.fields.render_height; onEdited: (t) => vr.setField("render_height", t) } // qmllint disable type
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
                            model: vr // qmllint disable unqualified
                            label: modelData[1]
                            hint: modelData[2]
                            value: vr.fields[modelData[0]] // qmllint disable unqualified
                            onEdited: (t) => vr.setField(modelData[0], t)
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
                    checked: vr.switches[modelData[0]] // qmllint disable unqualified
                    onToggled: (on) => vr.setSwitch(modelData[0], on)
                }
            }
        }

        Vrto3dSection {
            objectName: "section_controller"
            title: "Controller Settings"
            icon: "\uD83D\uDD79"
            HandlerSwitchRow { objectName: "pitch_enable"; title: "Pitch Enable"; checked: vr.switches.pitch_enable; onToggled: (on) => vr.setSwitch("pitch_enable", on) } // qmllint disable type
            HandlerSwitchRow { objectName: "yaw_enable"; title: "Yaw Enable"; checked: vr.switches.yaw_enable; onToggled: (on) => vr.setSwitch("yaw_enable", on) } // qmllint disable type
            Vrto3dKeyDropdown { objectName: "pose_reset_key"; label: "Pose Reset Key"; options: vr.keyOptions; value: vr.keys.pose_reset_key; onPicked: (v) => vr.setKey("pose_reset_key", v) } // qmllint disable type
            Vrto3dKeyDropdown { objectName: "ctrl_toggle_key"; label: "Ctrl Toggle Key"; options: vr.keyOptions; value: vr.keys.ctrl_toggle_key; onPicked: (v) => vr.setKey("ctrl_toggle_key", v) } // qmllint disable type
            Vrto3dKeyDropdown { objectName: "ctrl_toggle_type"; label: "Ctrl Toggle Type"; options: vr.typeOptions; value: vr.keys.ctrl_toggle_type; onPicked: (v) => vr.setKey("ctrl_toggle_type", v) } // qmllint disable type
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Vrto3dNumberField { objectName: "pitch_radius"; model: vr; label: "Pitch Radius"; hint: "0.0"; value: vr.fields.pitch_radius; onEdited: (t) => vr.setField("pitch_radius", t) } // qmllint disable type
                Vrto3dNumberField { objectName: "ctrl_deadzone"; model: vr; label: "Ctrl Deadzone"; hint: "0.05"; value: vr.fields.ctrl_deadzone; onEdited: (t) => vr.setField("ctrl_deadzone", t) } // qmllint disable type
            }
            Vrto3dNumberField { objectName: "ctrl_sensitivity"; model: vr; label: "Ctrl Sensitivity"; hint: "1.0"; value: vr.fields.ctrl_sensitivity; onEdited: (t) => vr.setField("ctrl_sensitivity", t) } // qmllint disable type
        }

        Vrto3dSection {
            objectName: "section_user"
            title: "User Settings"
            icon: "\uD83D\uDC64"
            Repeater {
                objectName: "userSettingCards"
                // A list model changed in place: a pick in a card's dropdown updates that card,
                // it does not rebuild the cards under the user's pointer.
                model: vr.userSettings // qmllint disable type
                delegate: Vrto3dSection {
                    id: card
                    required property int index
                    required title
                    required subtitle
                    required expanded
                    required property string loadKey
                    required property string storeKey
                    required property string keyType
                    required property string depth
                    required property string convergence
                    objectName: "userSetting_" + index
                    color: "white"
                    onToggled: (open) => vr.setRowValue(index, "expanded", open)
                    trailing: Component {
                        RemoveIconButton {
                            objectName: "removeUserSetting"
                            ToolTip.visible: hovered || visualFocus
                            ToolTip.text: "Remove"
                            onClicked: vr.removeUserSetting(card.index) // qmllint disable unqualified
                        }
                    }
                    Vrto3dKeyDropdown { objectName: "user_load_key"; label: "User Load Key"; options: vr.keyOptions; value: card.loadKey; onPicked: (v) => vr.setRowValue(card.index, "loadKey", v) } // qmllint disable unqualified
                    Vrto3dKeyDropdown { objectName: "user_store_key"; label: "User Store Key"; options: vr.keyOptions; value: card.storeKey; onPicked: (v) => vr.setRowValue(card.index, "storeKey", v) } // qmllint disable unqualified
                    Vrto3dKeyDropdown { objectName: "user_key_type"; label: "User Key Type"; options: vr.typeOptions; value: card.keyType; onPicked: (v) => vr.setRowValue(card.index, "keyType", v) } // qmllint disable unqualified
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        Vrto3dNumberField { objectName: "user_depth"; model: vr; label: "User Depth"; hint: "0.4"; value: card.depth; onEdited: (t) => vr.setRowValue(card.index, "depth", t) } // qmllint disable unqualified
                        Vrto3dNumberField { objectName: "user_convergence"; model: vr; label: "User Convergence"; hint: "4.0"; value: card.convergence; onEdited: (t) => vr.setRowValue(card.index, "convergence", t) } // qmllint disable unqualified
                    }
                }
            }
            Button {
                objectName: "addUserSetting"
                text: "Add User Setting"
                Material.background: AppColors.violet600
                Material.foreground: "white"
                onClicked: vr.addUserSetting()
            }
        }
    }
}
