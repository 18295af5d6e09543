// The whole control menu walked headless through the UI pass, as a very thorough user would:
// every section opened, every widget pressed and dragged with the toolkit's own pointer input,
// every combo entry chosen. The walk fails when two widgets of one window share an identity,
// when the toolkit asserts, or when a drag edits any widget but the one dragged.
//
// This program is linked with the toolkit's ItemAdd, MarkItemEdited and the C library's
// assertion handler wrapped (see CMakeLists.txt): every widget is seen as the toolkit adds it,
// and a failed toolkit assertion becomes an exception instead of ending the program.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../main/tests/fixture.hpp"
#include "common_qov/persistent_init.hpp"
#include "skydeck/controller_ui/controller_ui.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/scene_plugins/scene_setup.hpp"

namespace {

struct Item {
    ImGuiID window = 0;
    std::string window_name;
    ImGuiID id = 0;
    ImRect box;
    bool edited = false;
};

std::vector<Item> g_items;  // what the toolkit added since the test last took them

struct ToolkitAssertion : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

extern "C" {
bool __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& box, ImGuiID id, const ImRect* nav,
                                              ImGuiItemFlags flags);
void __real__ZN5ImGui14MarkItemEditedEj(ImGuiID id);

bool __wrap__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& box, ImGuiID id, const ImRect* nav,
                                              ImGuiItemFlags flags) {
    ImGuiWindow* window = GImGui ? GImGui->CurrentWindow : nullptr;
    if (window && id != 0) g_items.push_back({window->ID, window->Name, id, box, false});
    return __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(box, id, nav, flags);
}

// A widget marks itself edited after adding itself and before the next widget is added.
void __wrap__ZN5ImGui14MarkItemEditedEj(ImGuiID id) {
    if (!g_items.empty() && g_items.back().id == id) g_items.back().edited = true;
    __real__ZN5ImGui14MarkItemEditedEj(id);
}

[[noreturn]] void __wrap___assert_fail(const char* assertion, const char* file, unsigned int line,
                                       const char* function) {
    std::ostringstream text;
    text << file << ":" << line << ": " << function << ": assertion '" << assertion << "' failed";
    throw ToolkitAssertion(text.str());
}
}

namespace skydeck::controller_ui {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMenu = "\xE2\x9A\x99";
// Room for every section open at once.
const ImVec2 kDisplay{1700.0f, 7000.0f};
const ImVec2 kCorner{10.0f, 10.0f};
const ImVec2 kMenuSize{1600.0f, 6900.0f};
const ImVec2 kAway{1690.0f, 6990.0f};  // outside the menu
constexpr int kMaxSteps = 3000;

// One widget across frames: where it is (the window, and for a popup the widget that opened it),
// its identity, and which of the widgets of that identity in the window it is.
using Key = std::tuple<ImGuiID, ImGuiID, ImGuiID, int>;

std::string describe(const Item& item) {
    std::ostringstream text;
    text << "the widget 0x" << std::hex << item.id << std::dec << " at (" << item.box.Min.x << ", "
         << item.box.Min.y << ")-(" << item.box.Max.x << ", " << item.box.Max.y << ") in \""
         << item.window_name << "\"";
    return text.str();
}

struct Frame {
    std::vector<Item> items;
    std::vector<Key> keys;  // one per item
};

struct MenuWalk {
    testing::Renderer r{{}, {}, {}, 16ms};
    std::vector<std::string> faults;
    std::set<std::pair<ImGuiID, ImGuiID>> shared_reported;
    std::set<Key> pressed, seen;
    std::map<Key, Key> revealed_by;
    std::map<Key, int> brought_back;
    std::optional<Key> wanted;  // the widget a press of its revealer should bring back
    std::map<Key, Item> last_seen;
    ImGuiID opener = 0;  // the last menu widget pressed: popups are told apart by it
    int steps = 0;

    // A frame through the whole app; what the toolkit added during it.
    Frame frame() {
        g_items.clear();
        r.app.run_frames(1);
        Frame f;
        f.items = std::move(g_items);
        g_items.clear();
        std::map<std::pair<ImGuiID, ImGuiID>, int> count;
        std::map<std::pair<ImGuiID, ImGuiID>, const Item*> first;
        std::erase_if(f.items, [](const Item& item) { return item.window_name.rfind("Debug##", 0) == 0; });
        for (const Item& item : f.items) {
            const auto where = std::pair{item.window, item.id};
            const int nth = count[where]++;
            const bool popup = item.window_name != kMenu;
            f.keys.emplace_back(item.window, popup ? opener : 0, item.id, nth);
            if (nth == 0) {
                first[where] = &item;
            } else if (shared_reported.insert(where).second) {
                faults.push_back(describe(*first[where]) + " and " + describe(item) + " share one identity");
            }
        }
        return f;
    }

    void pointer(ImVec2 at, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
    }

    bool excluded(const Item& item) const {
        // The window's own collapse button would fold the whole menu away.
        ImGuiWindow* menu = ImGui::FindWindowByName(kMenu);
        return menu && item.window == menu->ID && item.id == ImHashStr("#COLLAPSE", 0, menu->ID);
    }

    // Presses the widget, drags it a little to the right, lets go and moves away; a fault for
    // every other widget edited meanwhile. The frame after.
    Frame press_and_drag(const Item& target) {
        const ImVec2 at = target.box.GetCenter();
        const float step = std::min(40.0f, target.box.GetWidth() / 3.0f);
        const ImVec2 dragged{at.x + step, at.y};
        std::vector<Frame> during;
        pointer(at, false);
        during.push_back(frame());
        pointer(at, true);
        during.push_back(frame());
        pointer(dragged, true);
        during.push_back(frame());
        during.push_back(frame());
        pointer(dragged, false);
        during.push_back(frame());
        pointer(kAway, false);
        during.push_back(frame());
        for (const Frame& f : during)
            for (const Item& item : f.items)
                if (item.edited &&
                    (item.window != target.window || !item.box.Contains(at) || item.id != target.id))
                    faults.push_back("pressing and dragging " + describe(target) + " edited " +
                                     describe(item));
        return frame();
    }

    void learn(const Frame& f, const std::optional<Key>& by) {
        for (std::size_t i = 0; i < f.keys.size(); ++i) last_seen[f.keys[i]] = f.items[i];
        for (const Key& key : f.keys)
            if (seen.insert(key).second && by) revealed_by[key] = *by;
    }

    std::optional<std::size_t> index_of(const Frame& f, const Key& key) {
        for (std::size_t i = 0; i < f.keys.size(); ++i)
            if (f.keys[i] == key) return i;
        return std::nullopt;
    }

    // The next widget to press: the one a press of its revealer just brought back; else the
    // first one not pressed yet, in the order the menu adds them; else the widget that once
    // showed one that went away unpressed (an Edit button, a combo), at most twice for each.
    std::optional<std::size_t> next(const Frame& f) {
        if (auto key = std::exchange(wanted, std::nullopt))
            if (auto i = index_of(f, *key); i && !pressed.contains(*key)) return i;
        for (std::size_t i = 0; i < f.keys.size(); ++i)
            if (!pressed.contains(f.keys[i]) && !excluded(f.items[i])) return i;
        for (const Key& key : seen) {
            if (pressed.contains(key) || index_of(f, key)) continue;
            auto by = revealed_by.find(key);
            if (by == revealed_by.end() || brought_back[key]++ >= 2) continue;
            if (auto i = index_of(f, by->second)) {
                wanted = key;
                return i;
            }
        }
        return std::nullopt;
    }

    // Widgets seen but never pressed (the menu's collapse button aside).
    std::vector<std::string> never_pressed() {
        std::vector<std::string> out;
        for (const Key& key : seen)
            if (!pressed.contains(key) && !excluded(last_seen[key])) out.push_back(describe(last_seen[key]));
        return out;
    }

    // Walks until nothing is left to press; false when the toolkit asserted (a fault says where).
    bool run() {
        frame();
        ImGui::GetIO().DisplaySize = kDisplay;
        ImGui::SetWindowPos(kMenu, kCorner);
        ImGui::SetWindowSize(kMenu, kMenuSize);
        Frame f = frame();
        learn(f, std::nullopt);
        while (steps < kMaxSteps) {
            auto i = next(f);
            if (!i) return true;
            const Item target = f.items[*i];
            const Key key = f.keys[*i];
            if (!ImGui::FindWindowByName(kMenu)->InnerClipRect.Contains(target.box) &&
                target.window_name == kMenu) {
                faults.push_back(describe(target) + " is outside the menu's view");
                pressed.insert(key);
                continue;
            }
            ++steps;
            pressed.insert(key);
            if (std::get<1>(key) == 0) opener = target.id;
            try {
                f = press_and_drag(target);
            } catch (const ToolkitAssertion& assertion) {
                faults.push_back("pressing and dragging " + describe(target) + ": " + assertion.what());
                return false;
            }
            learn(f, key);
        }
        faults.push_back("the walk did not end");
        return true;
    }
};

// The menu with everything it can show: glasses in the given calibration state, two screens and
// two environments of one name.
void furnish(MenuWalk& walk, bool calibrating, bool calibrated) {
    engine::World& world = walk.r.world();
    world.trigger(data::ActivateMonitorTrigger{testing::glasses_window(1)});
    world.trigger(data::ActivateMonitorTrigger{testing::glasses_window(2)});
    world.spawn(scene_plugins::SceneComponent{"Room"}, engine::Transform{});
    world.spawn(scene_plugins::SceneComponent{"Room"}, engine::Transform{});
    data::GlassState glasses;
    glasses.name = "air";
    glasses.is_calibrating = calibrating;
    glasses.is_calibrated = calibrated;
    glasses.calibration_progress = 0.5f;
    world.insert_resource(common_qov::init_persistent("glasses_state_air", glasses));
}

struct CalibrationState {
    const char* name;
    bool calibrating;
    bool calibrated;
};

void PrintTo(const CalibrationState& state, std::ostream* out) {
    *out << state.name;
}

class MenuWalkTest : public ::testing::TestWithParam<CalibrationState> {};

TEST_P(MenuWalkTest, EveryWidgetHasItsOwnIdentityAndADragEditsOnlyItself) {
    MenuWalk walk;
    furnish(walk, GetParam().calibrating, GetParam().calibrated);
    const bool ended = walk.run();
    for (const std::string& fault : walk.faults) ADD_FAILURE() << fault;
    EXPECT_TRUE(ended) << "the toolkit asserted";
    if (ended)
        for (const std::string& widget : walk.never_pressed())
            ADD_FAILURE() << widget << " was never pressed";
    // Every section was opened: far more than the closed menu's dozen widgets were pressed.
    EXPECT_GT(walk.pressed.size(), 150u);
    std::cout << walk.pressed.size() << " widgets pressed in " << walk.steps << " steps\n";
}

INSTANTIATE_TEST_SUITE_P(Glasses, MenuWalkTest,
                         ::testing::Values(CalibrationState{"NotCalibrated", false, false},
                                           CalibrationState{"Calibrating", true, false},
                                           CalibrationState{"Calibrated", false, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace skydeck::controller_ui
