import QtQuick
import QtQuick.Controls
import QtTest
import NuvikXR
import NuvikXR.Services

Item {
    id: root
    width: 900
    height: 900

    StackView { id: stack; anchors.fill: parent }
    Component { id: page; AppContainer { Label { text: "game mode" } } }
    Component { id: configScreen; VrTo3dConfigManager {} }

    TestCase {
        name: "Vrto3dConfig"
        when: windowShown

        function init() { stack.clear(StackView.Immediate) }

        function openScreen() {
            stack.replace(null, page, {}, StackView.Immediate)
            stack.push(configScreen, {}, StackView.Immediate)
            const screen = stack.currentItem
            tryVerify(function () { return !screen.model.loading })
            return screen
        }
        function input(screen, name) { return findChild(findChild(screen, name), name + "Input") }

        function test_the_loaded_defaults_fill_the_form() {
            const screen = openScreen()
            compare(findChild(screen, "screenTitle").text, "SteamVR Configuration")
            verify(findChild(screen, "form").visible)
            verify(!findChild(screen, "loadingSpinner").visible)
            compare(input(screen, "window_width").text, "1920")
            compare(input(screen, "window_width").placeholderText, "1920")
            compare(input(screen, "depth").text, screen.model.fields.depth)
            compare(findChild(findChild(screen, "auto_focus"), "auto_focusSwitch").checked, true)
            compare(findChild(findChild(screen, "tab_enable"), "tab_enableSwitch").checked, false)
            compare(findChild(findChild(screen, "pose_reset_key"), "pose_reset_keyBox").displayText, "NUMPAD7")
            compare(findChild(findChild(screen, "ctrl_toggle_key"), "ctrl_toggle_keyBox").displayText, "RIGHT THUMB")
            compare(findChild(findChild(screen, "ctrl_toggle_type"), "ctrl_toggle_typeBox").displayText, "Toggle")
            compare(findChild(findChild(screen, "ctrl_toggle_type"), "ctrl_toggle_typeBox").count, 4)
            compare(findChild(findChild(screen, "pose_reset_key"), "pose_reset_keyBox").count, 86)
        }

        function test_typing_reaches_the_state_and_a_real_field_cuts_what_it_does_not_admit() {
            const screen = openScreen()
            const fov = input(screen, "fov")
            fov.forceActiveFocus()
            fov.selectAll()
            keyClick(Qt.Key_7)
            keyClick(Qt.Key_Period)
            keyClick(Qt.Key_5)
            keyClick(Qt.Key_Period)
            keyClick(Qt.Key_Minus)
            compare(fov.text, "7.5")
            compare(screen.model.fields.fov, "7.5")
            const width = input(screen, "window_width")
            width.forceActiveFocus()
            width.selectAll()
            keyClick(Qt.Key_Backspace)
            compare(screen.model.fields.window_width, "")
            // A reload shows the file's values again.
            screen.model.load()
            tryVerify(function () { return !screen.model.loading })
            compare(input(screen, "window_width").text, "1920")
        }

        function test_switches_and_dropdowns_change_the_state() {
            const screen = openScreen()
            const dash = findChild(findChild(screen, "dash_enable"), "dash_enableSwitch")
            dash.toggle(); dash.toggled()
            compare(screen.model.switches.dash_enable, true)
            const box = findChild(findChild(screen, "pose_reset_key"), "pose_reset_keyBox")
            box.activated(0)
            compare(screen.model.keys.pose_reset_key, "")
            compare(box.displayText, "None")
        }

        function test_user_setting_cards_are_added_numbered_and_removed() {
            const screen = openScreen()
            const add = findChild(screen, "addUserSetting")
            compare(add.text, "Add User Setting")
            add.clicked()
            add.clicked()
            compare(screen.model.rows.length, 2)
            const second = findChild(screen, "userSetting_1")
            compare(findChild(second, "sectionTitle").text, "User Setting 2")
            compare(findChild(second, "sectionSubtitle").text, "No configuration")
            verify(!second.expanded)
            const type = findChild(findChild(second, "user_key_type"), "user_key_typeBox")
            type.activated(1)  // Hold
            tryCompare(screen.model.rows[1], "keyType", "hold")
            tryVerify(function () {
                const card = findChild(screen, "userSetting_1")
                return card && findChild(card, "sectionSubtitle").text === "Type: Hold"
            })
            screen.model.removeUserSetting(0)
            const only = findChild(screen, "userSetting_0")
            compare(findChild(only, "sectionTitle").text, "User Setting 1")
            compare(findChild(only, "sectionSubtitle").text, "Type: Hold")
            verify(findChild(screen, "userSetting_1") === null)
        }

        function test_the_steamvr_section_embeds_the_network_editor_with_the_given_settings() {
            stack.replace(null, page, {}, StackView.Immediate)
            const given = HandlerConfigs.defaultNetworkConfig()
            given.port = 4343
            stack.push(configScreen, { steamVRConfig: given }, StackView.Immediate)
            const screen = stack.currentItem
            tryVerify(function () { return !screen.model.loading })
            const editor = findChild(screen, "steamVRSettings")
            compare(editor.title, "")
            compare(findChild(findChild(editor, "port"), "portInput").text, "4343")
            const told = []
            screen.steamVRSettingsSaved.connect(function (config) { told.push(config.port) })
            findChild(findChild(editor, "port"), "portInput").text = "5656"
            findChild(editor, "saveButton").clicked()
            compare(told, [5656])
            compare(screen.model.port, 5656)
        }
    }
}
