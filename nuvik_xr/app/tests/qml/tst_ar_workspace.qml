import QtQuick
import QtTest
import NuvikXR
import NuvikXR.Services

Item {
    id: root
    width: 400
    height: 300

    Component { id: preview; GridPreview { width: 120; height: 90 } }
    Component { id: actionButton; ArSpaceButton {} }

    TestCase {
        name: "ArWorkspaceParts"
        when: windowShown

        function test_the_preview_follows_its_layout() {
            const p = createTemporaryObject(preview, root, { layout: "g3x1" })
            compare(p.rects.length, 3)  // stacked
            compare(p.rects[1].x, 0)
            compare(p.rects[1].y, 30)
            compare(p.rects[1].width, 120)
            p.layout = "g1x3"  // side by side
            compare(p.rects.length, 3)
            compare(p.rects[2].x, 80)
            compare(p.rects[2].height, 90)
            p.layout = "g9x9"
            compare(p.rects.length, 0)
        }

        function test_an_action_button_shows_its_label_and_runs_its_action() {
            let ran = 0
            const b = createTemporaryObject(actionButton, root, {
                label: "Remove All", iconText: "x", tapAction: function () { ran++ } })
            compare(b.text, "Remove All")
            mouseClick(b)
            compare(ran, 1)
        }

        function test_only_a_known_layout_is_chosen_and_stored() {
            ArModel.selectLayout("g2x3")
            compare(ArModel.selectedLayout, "g2x3")
            ArModel.selectLayout("g4x4")
            compare(ArModel.selectedLayout, "g2x3")
            ArModel.selectLayout("single")
            compare(ArModel.selectedLayout, "single")
        }
    }
}
