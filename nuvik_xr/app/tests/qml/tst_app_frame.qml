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
    Component {
        id: page
        AppContainer { Label { text: "content" } }
    }
    Component { id: coffee; BuyMeACoffeeButton {} }
    Component {
        id: dropdown
        MyDropdown { items: ["a", "b", "c"]; labelOf: function (item) { return item.toUpperCase() } }
    }

    // A tooltip shows with room for it above its control: these leave it that room.
    Component {
        id: tooltip
        TooltipWrapper { y: 100; key: "basic_button"; text: "Start here"; Button { text: "Basic" } }
    }
    Component {
        id: tooltipPage
        AppContainer {
            TooltipWrapper {
                objectName: "tipped"
                key: "advanced_button"
                text: "Switch here"
                Button { text: "Advanced" }
            }
        }
    }
    Component {
        id: clippedTooltip
        Item {
            property alias wrapper: inner
            width: 900
            height: 300
            clip: true
            TooltipWrapper { id: inner; key: "connect_ar_space_button"; text: "Launch here"; Button { text: "Launch" } }
        }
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

        function test_a_first_run_tooltip_waits_under_a_screen_pushed_over_it() {
            stack.replace(null, tooltipPage, {}, StackView.Immediate)
            const wrapper = findChild(stack.currentItem, "tipped")
            let done = 0
            wrapper.done.connect(function () { done += 1 })
            wrapper.showTooltip()
            const tip = findChild(wrapper, "firstRunTooltip")
            compare(tip.visible, true)
            stack.push(page)
            compare(tip.visible, false)
            tryCompare(stack, "busy", false)
            stack.pop()
            verify(stack.busy)
            compare(tip.visible, false)
            tryCompare(tip, "visible", true)
            stack.push(page, {}, StackView.Immediate)
            stack.pop(StackView.Immediate)
            compare(tip.visible, true)
            // Hidden by the screens, it was neither seen nor over.
            compare(done, 0)
            verify(UI.canShowTooltip("advanced_button"))
            tip.close()
            tryCompare(tip, "visible", false)
            compare(done, 1)
            verify(!UI.canShowTooltip("advanced_button"))
        }

        function test_a_first_run_tooltip_shows_with_its_control_whole_in_view_and_room_above_data() {
            return [
                { tag: "room above", y: 100, shown: true },
                { tag: "no room above", y: 20, shown: false },
                { tag: "out of the window above", y: -60, shown: false },
                { tag: "cut by the clipping item", y: 280, shown: false },
                { tag: "below the clipping item", y: 400, shown: false },
            ]
        }
        function test_a_first_run_tooltip_shows_with_its_control_whole_in_view_and_room_above(row) {
            const holder = createTemporaryObject(clippedTooltip, root)
            const wrapper = holder.wrapper
            let done = 0
            wrapper.done.connect(function () { done += 1 })
            const tip = findChild(wrapper, "firstRunTooltip")
            wrapper.x = 300
            wrapper.y = row.y
            wrapper.showTooltip()
            compare(tip.visible, row.shown)
            // Moved into view it shows, and moved out again it goes; it is over only when closed.
            wrapper.y = 100
            compare(tip.visible, true)
            wrapper.y = row.y
            compare(tip.visible, row.shown)
            compare(done, 0)
            verify(UI.canShowTooltip("connect_ar_space_button"))
        }
    }
}
