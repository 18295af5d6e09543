import QtQuick
import QtQuick.Controls
import QtTest
import NuvikXR
import NuvikXR.Services

Item {
    id: root
    width: 900
    height: 700

    StackView { id: stack; anchors.fill: parent }
    Component { id: settingsPage; SettingsView {} }
    Component { id: appInfoPage; AppInfoView {} }
    Component { id: dashboardPage; Dashboard {} }
    Component { id: splashPage; SplashView {} }
    Component { id: plainPage; Item { objectName: "below" } }

    function shownNamed(item, name) {
        const found = []
        const walk = function (node) {
            for (let i = 0; i < node.children.length; ++i) {
                const child = node.children[i]
                if (child.objectName === name && child.visible) found.push(child)
                walk(child)
            }
        }
        walk(item)
        return found
    }

    TestCase {
        name: "HomeScreens"
        when: windowShown

        function init() {
            stack.clear(StackView.Immediate)
            HomeModel.useVulkanBackendOnWindows = false
            HomeModel.useLowPowerGpu = false
            HomeModel.shouldUseRemoteDevice = false
        }

        function test_a_fresh_installation_shows_the_three_switches_off_and_a_toggle_stores_it() {
            stack.push(settingsPage, {}, StackView.Immediate)
            const page = stack.currentItem
            const switches = ["vulkanSwitch", "lowPowerGpuSwitch", "remoteDeviceSwitch"]
            for (const name of switches) compare(findChild(page, name).checked, false, name)
            compare(findChild(page, "vulkanSwitch").description,
                    "Force use Vulkan backend for ArSpace rendering, disable if ArSpace does not launch properly")
            mouseClick(findChild(page, "lowPowerGpuSwitch"))
            compare(HomeModel.useLowPowerGpu, true)
            compare(findChild(page, "lowPowerGpuSwitch").checked, true)
            compare(HomeModel.useVulkanBackendOnWindows, false)
            compare(findChild(page, "languageEntry").value, "English")
        }

        function test_the_settings_back_arrow_closes_the_screen() {
            stack.push(plainPage, {}, StackView.Immediate)
            stack.push(settingsPage, {}, StackView.Immediate)
            mouseClick(findChild(stack.currentItem, "settingsBack"))
            tryCompare(stack, "depth", 1)
        }

        function test_app_info_offers_continue_only_when_nothing_lies_below() {
            stack.push(appInfoPage, {}, StackView.Immediate)
            verify(findChild(stack.currentItem, "appInfoContinue").visible)
            stack.clear(StackView.Immediate)
            stack.push(plainPage, {}, StackView.Immediate)
            stack.push(appInfoPage, {}, StackView.Immediate)
            compare(findChild(stack.currentItem, "appInfoContinue").visible, false)
        }

        function test_the_virtual_device_has_no_game_mode_and_the_cards_push_their_screens() {
            const virtualDevice = { id: "virtual", name: "Virtual Device", deviceType: "Virtual" }
            stack.push(dashboardPage, { device: virtualDevice }, StackView.Immediate)
            waitForRendering(stack.currentItem)
            let cards = shownNamed(stack.currentItem, "dashboardOption")
            compare(cards.map(function (c) { return c.title }),
                    ["Immersive Workspace \u2013 Quick Start", "Immersive Workspace \u2013 Custom Setup",
                     "Immersive Environment"])
            const arrows = shownNamed(stack.currentItem, "optionArrow")
            arrows[2].clicked()
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.objectName, "ManageEnvironment")

            stack.clear(StackView.Immediate)
            const glasses = { id: "usb:1", name: "XREAL Air", deviceType: "Xreal" }
            stack.push(dashboardPage, { device: glasses }, StackView.Immediate)
            waitForRendering(stack.currentItem)
            cards = shownNamed(stack.currentItem, "dashboardOption")
            compare(cards.length, 4)
            wait(100)  // the replaced screen's transition and the frame's layout settle
            compare(cards[2].title, "Game Mode")
            mouseClick(cards[2])  // the card itself, not only its arrow
            tryCompare(stack, "busy", false)
            // Game mode reads the chosen glasses itself: it is handed nothing.
            compare(stack.currentItem.objectName, "GamingModeView")
        }

        function test_the_splash_shows_a_card_for_each_check_it_cannot_pass() {
            // No companion library here: the accessibility and driver checks cannot pass.
            stack.push(splashPage, {}, StackView.Immediate)
            const splash = stack.currentItem
            tryCompare(splash.model, "phase", "blocked")
            const buttons = shownNamed(splash, "permissionButton")
            verify(buttons.length >= 2)
            compare(buttons[0].text, "Install/Verify VirtualDisplay Driver")
            compare(buttons[1].text, "Grant Accessibility Permission")
            compare(shownNamed(splash, "permissionsHeading")[0].text,
                    "Please grant the following permissions to continue")
            compare(shownNamed(splash, "splashSpinner").length, 0)
            compare(shownNamed(splash, "refreshButton")[0].text, "Refresh")
            compare(shownNamed(splash, "checkUpdateButton").length, 1)
        }
    }
}
