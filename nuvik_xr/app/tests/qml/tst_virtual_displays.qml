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
    Component { id: page; AppContainer { Label { text: "dashboard" } } }
    Component { id: addScreen; AddVirtualDisplays {} }
    Component { id: picker; DisplayResolutionPicker {} }

    TestCase {
        name: "VirtualDisplays"
        when: windowShown

        function init() { stack.clear(StackView.Immediate) }

        function openAddScreen() {
            stack.replace(null, page, {}, StackView.Immediate)
            stack.push(addScreen, {}, StackView.Immediate)
            const screen = stack.currentItem
            tryVerify(function () { return screen.chosenRow !== null })
            return screen
        }

        function test_the_offered_sizes_read_as_size_label_and_aspect() {
            const rows = VirtualDisplayModel.resolutions
            compare(rows.length, 22)
            compare(rows[0].text, "4096x2160 (DCI 4K 1.90:1)")
            compare(rows[14].text, "1920x1080 (FHD 16:9)")
        }

        function test_the_screen_starts_on_the_remembered_row_and_each_row_brings_its_rates() {
            VirtualDisplayModel.rememberResolution(14)
            const screen = openAddScreen()
            compare(screen.subtitle, "Select a resolution for your new desktop")
            compare(screen.chosenRow.compositeKey, "1920x1080-FHD-16:9")
            compare(screen.refreshRate, 60)
            const rates = findChild(screen, "refreshRateDropdown")
            compare(rates.displayText, "60 Hz")
            compare(rates.count, 5)
            // No name field while the capability is off; the name is still made.
            compare(findChild(screen, "displayNameField").visible, false)
            compare(screen.displayName, "Virtual Desktop 1")

            const sizes = findChild(screen, "displayResolutionPicker")
            rates.activated(3)  // 144 Hz
            compare(screen.refreshRate, 144)
            sizes.activated(5)  // 3240 x 2160: 60 Hz alone
            compare(screen.chosenRow.width, 3240)
            compare(rates.count, 1)
            compare(screen.refreshRate, 60)
            sizes.activated(13)  // 1920 x 1200: 60, 144 and 240, starting on 60
            compare(rates.count, 3)
            compare(rates.model, ["60 Hz", "144 Hz", "240 Hz"])
            compare(screen.refreshRate, 60)

            // The last choice is what the next picker starts on, and reports after its first frame.
            const next = createTemporaryObject(picker, root)
            compare(next.displayText, "1920x1200 (FHD 16:10)")
            let reported = null
            next.rowPicked.connect(function (row) { reported = row })
            tryVerify(function () { return reported !== null })
            compare(reported.compositeKey, "1920x1200-FHD-16:10")
        }

        function test_a_failed_add_keeps_the_screen() {
            const screen = openAddScreen()
            let finished = null
            const watch = function (request, succeeded) { finished = succeeded }
            VirtualDisplayModel.addFinished.connect(watch)
            mouseClick(findChild(screen, "addVirtualMonitorButton"))
            tryVerify(function () { return finished !== null })
            VirtualDisplayModel.addFinished.disconnect(watch)
            compare(finished, false)  // no library here: the add fails
            compare(stack.depth, 2)
            compare(stack.currentItem, screen)
        }
    }
}
