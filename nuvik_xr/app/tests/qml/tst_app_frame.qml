import QtQuick
import QtQuick.Controls
import QtTest
import NuvikXR

Item {
    id: root
    width: 900
    height: 700

    StackView { id: stack; anchors.fill: parent }
    Component {
        id: page
        AppContainer { Label { text: "content" } }
    }
    Component { id: coffee; BuyMeACoffeeButton {} }
    Component {
        id: dropdown
        MyDropdown { items: ["a", "b", "c"]; labelOf: function (item) { return item.toUpperCase() } }
    }

    Component {
        id: tooltip
        TooltipWrapper { key: "basic_button"; text: "Start here"; Button { text: "Basic" } }
    }

    TestCase {
        name: "AppFrame"
        when: windowShown

        function init() { stack.clear(StackView.Immediate) }

        function test_a_single_screen_has_no_back_button_and_a_pushed_one_does() {
            stack.replace(null, page, {}, StackView.Immediate)
            const first = stack.currentItem
            compare(findChild(first, "backButton"), null)
            stack.push(page, {}, StackView.Immediate)
            const second = stack.currentItem
            const back = findChild(second, "backButton")
            verify(back !== null)
            mouseClick(back)
            tryCompare(stack, "depth", 1)
            compare(stack.currentItem, first)
        }

        function test_the_bottom_bar_shows_the_version_after_a_v() {
            stack.replace(null, page, {}, StackView.Immediate)
            compare(findChild(stack.currentItem, "versionLabel").text, "NuvikXR v1.2.3")
        }

        function test_the_yellow_donation_button() {
            const button = createTemporaryObject(coffee, root)
            verify(Qt.colorEqual(button.backgroundColor, "#FFDD00"))
            compare(button.width, 200)
            compare(button.height, 42)
            compare(button.label, "Buy me a Coffee")
            let ran = 0
            button.afterPress.connect(function () { ran += 1 })
            button.clicked()
            compare(ran, 1)
        }

        function test_the_dropdown_labels_its_items_and_picks_an_item() {
            const box = createTemporaryObject(dropdown, root, { selected: "b" })
            compare(box.displayText, "B")
            let picked = null
            box.picked.connect(function (item) { picked = item })
            box.activated(2)
            compare(picked, "c")
        }

        function test_a_first_run_tooltip_shows_once_and_then_only_runs_done() {
            const first = createTemporaryObject(tooltip, root)
            let done = 0
            first.done.connect(function () { done += 1 })
            first.showTooltip()
            const tip = findChild(first, "firstRunTooltip")
            tryCompare(tip, "visible", true)
            compare(done, 0)
            tip.close()
            tryVerify(function () { return done === 1 })
            const again = createTemporaryObject(tooltip, root)
            verify(!again.hasTooltip)
            let doneAgain = 0
            again.done.connect(function () { doneAgain += 1 })
            again.showTooltip()
            compare(doneAgain, 1)
            compare(findChild(again, "firstRunTooltip").visible, false)
        }
    }
}
