import QtQuick
import QtQuick.Controls
import QtTest
import NuvikXR
import NuvikXR.Services

Item {
    id: root
    width: 800
    height: 900

    StackView { id: stack; anchors.fill: parent }
    Component { id: mouseDialog; MouseEventHandlerConfigEditDialog {} }
    Component { id: networkForm; NetworkProtocolConfigEditorDialog {} }
    Component { id: networkDialog; NetworkProtocolConfigDialog {} }
    Component { id: page; Item {} }

    TestCase {
        name: "HandlerDialogs"
        when: windowShown

        property var saved: []
        function init() { saved = [] }
        // The first click of a test never pairs with the last one of the test before.
        function cleanup() { wait(Qt.styleHints.mouseDoubleClickInterval / 2 + 20) }

        function openMouse(config) {
            const dialog = createTemporaryObject(mouseDialog, root, { config: config })
            dialog.save.connect(function (c) { saved.push(c) })
            dialog.open()
            tryCompare(dialog, "opened", true)
            return dialog
        }
        function part(dialog, name) {
            const found = findChild(dialog.contentItem, name) || findChild(dialog.footer, name) || findChild(dialog.header, name)
            verify(found !== null, name)
            return found
        }
        function typeInto(field, text) {
            field.text = text
        }
        // Scrolls the form so that `item` can be clicked.
        function reveal(item) {
            let view = item.parent
            while (view && (view.contentY === undefined || view.flicking === undefined)) view = view.parent
            if (!view) return item
            const at = item.mapToItem(view.contentItem, 0, 0)
            view.contentY = Math.max(0, Math.min(at.y - 20, view.contentHeight - view.height))
            waitForRendering(view)
            return item
        }

        function test_the_mouse_dialog_starts_from_the_record() {
            const dialog = openMouse({ sensitivity: 1500, invert: true })
            compare(part(dialog, "dialogTitle").text, "Mouse Handler Configuration")
            compare(part(dialog, "mouseSensitivityInput").text, "1500.0")
            compare(part(dialog, "mouseSensitivityInput").placeholderText, "2000.0")
            compare(part(dialog, "mouseSensitivityMessage").text, "Higher values = more sensitive mouse movement")
            compare(part(dialog, "invertMouseSwitch").checked, true)
            compare(part(dialog, "recommendedRange").text,
                    "Recommended range: 1000-5000. Lower values make mouse movement less sensitive.")
            compare(part(dialog, "saveButton").text, "Save")
            compare(part(dialog, "cancelButton").text, "Cancel")
        }

        function test_the_mouse_sensitivity_is_checked_only_on_save() {
            const dialog = openMouse({ sensitivity: 2000, invert: false })
            const input = part(dialog, "mouseSensitivityInput")
            const message = part(dialog, "mouseSensitivityMessage")
            const cases = [
                ["0", "Sensitivity must be greater than 0"],
                ["10000.5", "Sensitivity should not exceed 10000"],
                ["fast", "Please enter a valid number"],
                ["", "Sensitivity is required"],
            ]
            let shown = "Higher values = more sensitive mouse movement"
            for (const [text, expected] of cases) {
                typeInto(input, text)
                compare(message.text, shown)  // a message stays until the next "Save"
                mouseClick(part(dialog, "saveButton"))
                shown = expected
                compare(message.text, expected, text)
                compare(dialog.opened, true)
            }
            compare(saved.length, 0)
        }

        function test_save_hands_over_the_new_record_and_closes() {
            const dialog = openMouse({ sensitivity: 2000, invert: false })
            typeInto(part(dialog, "mouseSensitivityInput"), " 10000 ")
            mouseClick(reveal(part(dialog, "invertMouseSwitch")))
            mouseClick(part(dialog, "saveButton"))
            compare(saved.length, 1)
            compare(saved[0].sensitivity, 10000)
            compare(saved[0].invert, true)
            tryCompare(dialog, "visible", false)
        }

        function test_cancel_drops_the_edits_and_stores_nothing() {
            const before = HandlerConfigModel.mouseEventHandlerConfig()
            const dialog = openMouse(before)
            typeInto(part(dialog, "mouseSensitivityInput"), "3000")
            mouseClick(part(dialog, "cancelButton"))
            tryCompare(dialog, "visible", false)
            compare(saved.length, 0)
            compare(HandlerConfigModel.mouseEventHandlerConfig(), before)
        }

        function openForm(properties) {
            stack.clear(StackView.Immediate)
            stack.push(page, {}, StackView.Immediate)
            stack.push(networkForm, properties, StackView.Immediate)
            const form = stack.currentItem
            form.save.connect(function (c) { saved.push(c) })
            return form
        }

        function test_the_network_form_shows_the_record_and_its_title() {
            const form = openForm({ title: "OpenTrack Configuration",
                                    config: HandlerConfigModel.defaultNetworkConfig() })
            compare(findChild(form, "formTitle").text, "OpenTrack Configuration")
            compare(findChild(form, "formTitle").visible, true)
            compare(findChild(form, "hostInput").text, "127.0.0.1")
            compare(findChild(form, "hostInput").placeholderText, "127.0.0.1 or localhost")
            compare(findChild(form, "portInput").text, "4242")
            compare(findChild(form, "sensitivityInput").text, "2.0")
            for (const name of ["enableYaw", "enablePitch", "enableRoll"])
                compare(findChild(form, name + "Switch").checked, true, name)
            for (const name of ["invertYaw", "invertPitch", "invertRoll"])
                compare(findChild(form, name + "Switch").checked, false, name)
            const untitled = openForm({ config: HandlerConfigModel.defaultNetworkConfig() })
            compare(findChild(untitled, "formTitle").visible, false)
        }

        function test_the_network_fields_are_checked_on_save() {
            const form = openForm({ config: HandlerConfigModel.defaultNetworkConfig() })
            const host = findChild(form, "hostInput"), port = findChild(form, "portInput")
            const sensitivity = findChild(form, "sensitivityInput")
            const hostMessage = "Please enter a valid IP address or \"localhost\""
            const portMessage = "Port must be a number between 1 and 65535"
            const cases = [
                ["Localhost", "4242", "2.0", hostMessage, "", ""],
                ["my-pc", "0", "2.0", hostMessage, portMessage, ""],
                ["192.168.1", "65536", "x", hostMessage, portMessage, "Please enter a valid number"],
                ["", "", "", "Host is required", "Port is required", "Sensitivity is required"],
            ]
            for (const [h, p, s, hm, pm, sm] of cases) {
                host.text = h; port.text = p; sensitivity.text = s
                mouseClick(reveal(findChild(form, "saveButton")))
                compare(findChild(form, "hostMessage").text, hm, h)
                compare(form._portError, pm, p)
                compare(form._sensitivityError, sm, s)
            }
            compare(saved.length, 0)
        }

        function test_network_save_hands_over_the_record_and_stays_open() {
            const form = openForm({ config: HandlerConfigModel.defaultNetworkConfig() })
            findChild(form, "hostInput").text = "localhost"
            findChild(form, "portInput").text = "65535"
            findChild(form, "sensitivityInput").text = "-1"
            mouseClick(reveal(findChild(form, "enablePitchSwitch")))
            mouseClick(reveal(findChild(form, "invertYawSwitch")))
            mouseClick(reveal(findChild(form, "saveButton")))
            compare(saved.length, 1)
            compare(saved[0], { host: "localhost", port: 65535, enableYaw: true, enablePitch: false,
                                enableRoll: true, invertYaw: true, invertPitch: false, invertRoll: false,
                                sensitivity: -1 })
            compare(stack.currentItem, form)
            // What the caller stores reads back as the same record.
            verify(HandlerConfigModel.setOpenTrackConfig(saved[0]))
            compare(HandlerConfigModel.openTrackConfig(), saved[0])
            HandlerConfigModel.setOpenTrackConfig(HandlerConfigModel.defaultNetworkConfig())
        }

        // Its caller closes what shows it (the SteamVR screen: tst_vrto3d_config).
        function test_network_cancel_tells_its_caller_and_saves_nothing() {
            const form = openForm({ config: HandlerConfigModel.defaultNetworkConfig() })
            let cancelled = false
            form.cancelled.connect(function () { cancelled = true })
            findChild(form, "portInput").text = "1"
            mouseClick(reveal(findChild(form, "cancelButton")))
            verify(cancelled)
            compare(saved.length, 0)
            compare(HandlerConfigModel.steamVRConfig(), HandlerConfigModel.defaultNetworkConfig())
        }

        function test_the_network_dialog_closes_on_cancel() {
            const dialog = createTemporaryObject(networkDialog, root,
                                                 { formTitle: "OpenTrack Configuration",
                                                   config: HandlerConfigModel.defaultNetworkConfig() })
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "formTitle").text, "OpenTrack Configuration")
            mouseClick(reveal(findChild(dialog.contentItem, "cancelButton")))
            tryCompare(dialog, "visible", false)
        }
    }
}
