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
    Component { id: page; AppContainer { objectName: "gameModePage"; Label { text: "game mode" } } }
    Component { id: configScreen; Vrto3dConfigManager {} }

    TestCase {
        name: "Vrto3dConfig"
        when: windowShown

        function init() { stack.clear(StackView.Immediate) }
        // The first click of a test never pairs with the last one of the test before.
        function cleanup() { wait(Qt.styleHints.mouseDoubleClickInterval + 20) }

        function openScreen() {
            stack.replace(null, page, {}, StackView.Immediate)
            stack.push(configScreen, {}, StackView.Immediate)
            const screen = stack.currentItem
            tryVerify(function () { return !screen.model.loading })
            // The page has laid the form out (the next frame does it).
            const flick = findChild(screen, "frameScroller").contentItem
            tryVerify(function () { return flick.contentHeight > findChild(screen, "form").height })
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

        // Scrolls the page so that the item is in view, as a person would before clicking it
        // (once the page has laid out what it was given).
        function reveal(screen, item) {
            const page = findChild(screen, "frameScroller").contentItem
            tryVerify(function () {
                const top = item.mapToItem(page.contentItem, 0, 0).y
                page.contentY = Math.max(0, Math.min(top - 100, page.contentHeight - page.height))
                const y = item.mapToItem(page, 0, 0).y
                return y >= 0 && y + item.height <= page.height
            }, 20000, "cannot scroll to " + item)
        }
        // Opens the dropdown with a click and clicks the entry whose text is given in its list.
        function pick(screen, box, text) {
            reveal(screen, box)
            mouseClick(box)
            tryVerify(function () { return box.popup.opened })
            const list = box.popup.contentItem
            let index = -1
            for (let i = 0; i < box.count; ++i)
                if (box.textAt(i) === text) index = i
            verify(index >= 0, text)
            list.positionViewAtIndex(index, ListView.Center)
            wait(50)
            const entry = list.itemAtIndex(index)
            verify(entry !== null)
            mouseClick(entry)
            tryVerify(function () { return !box.popup.visible })
        }

        // A pick through the popup of a user setting's dropdown changes its row in place: the
        // card, its dropdowns and their popups stay, and a second pick works as the first.
        function test_picking_in_a_user_setting_popup_updates_the_card_in_place_data() {
            return [
                { tag: "User Key Type", box: "user_key_type", text: "Hold", value: "hold", role: "keyType",
                  subtitle: "Type: Hold", again: "Toggle", againValue: "toggle" },
                { tag: "User Load Key", box: "user_load_key", text: "NUMPAD2", value: "VK_NUMPAD2", role: "loadKey",
                  subtitle: "Load: NUMPAD2", again: "F5", againValue: "VK_F5" },
                { tag: "User Store Key", box: "user_store_key", text: "A", value: "XINPUT_GAMEPAD_A", role: "storeKey",
                  subtitle: "Store: A", again: "None", againValue: "" }
            ]
        }
        function test_picking_in_a_user_setting_popup_updates_the_card_in_place(data) {
            const screen = openScreen()
            const add = findChild(screen, "addUserSetting")
            reveal(screen, add)
            mouseClick(add)
            tryVerify(function () { return findChild(screen, "userSetting_0") !== null })
            const card = findChild(screen, "userSetting_0")
            const open = findChild(card, "expandButton")
            reveal(screen, open)
            mouseClick(open)
            verify(card.expanded)
            const box = findChild(findChild(card, data.box), data.box + "Box")
            pick(screen, box, data.text)
            compare(screen.model.rows[0][data.role], data.value)
            verify(findChild(screen, "userSetting_0") === card, "the card was built anew")
            verify(card.expanded)
            compare(findChild(card, "sectionSubtitle").text, data.subtitle)
            compare(box.displayText, data.text)
            pick(screen, box, data.again)
            compare(screen.model.rows[0][data.role], data.againValue)
            compare(box.displayText, data.again)
            verify(findChild(screen, "userSetting_0") === card)
        }

        // The embedded network editor has no scrolling of its own: the wheel over it moves the
        // page, and the whole form with its buttons is laid out on the page.
        function test_the_wheel_over_the_embedded_editor_scrolls_the_page() {
            const screen = openScreen()
            const editor = findChild(screen, "steamVRSettings")
            const port = findChild(findChild(editor, "port"), "portInput")
            reveal(screen, port)
            const page = findChild(screen, "frameScroller").contentItem
            const before = page.contentY
            mouseWheel(port, port.width / 2, port.height / 2, 0, -360)
            tryVerify(function () { return page.contentY > before + 40 }, 20000,
                      "the page stayed at " + page.contentY)
            compare(findChild(editor, "formScroller").contentItem.contentY, 0)
            const save = findChild(editor, "saveButton")
            verify(save.mapToItem(editor, 0, save.height).y <= editor.height, "Save lies outside the form")
        }

        // "Cancel" of the embedded editor, clicked where it is shown, closes the screen: back to
        // the screen below (game mode), with nothing handed over.
        function test_cancel_in_the_steamvr_settings_closes_the_screen() {
            const screen = openScreen()
            const told = []
            screen.steamVRSettingsSaved.connect(function (config) { told.push(config) })
            const editor = findChild(screen, "steamVRSettings")
            findChild(findChild(editor, "port"), "portInput").text = "5656"
            const cancel = findChild(editor, "cancelButton")
            reveal(screen, cancel)
            mouseClick(cancel)
            tryCompare(stack, "depth", 1)
            compare(stack.currentItem.objectName, "gameModePage")
            compare(told.length, 0)
        }

        function test_the_steamvr_section_embeds_the_network_editor_with_the_given_settings() {
            stack.replace(null, page, {}, StackView.Immediate)
            const given = HandlerConfigModel.defaultNetworkConfig()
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
