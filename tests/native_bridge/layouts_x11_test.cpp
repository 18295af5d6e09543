// The real renderer saving layouts from its menu, clicked on a private X server, while the real
// companion library removes layouts in a process of its own, as the UI app's saved setups screen
// removes them: neither undoes what the other was told was done.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "jsonio/jsonio.hpp"
#include "program.hpp"
#include "saved_layouts.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/testing/renderer_on_x.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/child_process.hpp"
#include "testsupport/root_shot.hpp"

namespace {

using namespace nuvikcore_test;
using namespace std::chrono_literals;
using skydeck::testing::eventually;
using skydeck::testing::RendererProgram;
using LayoutsOnXvfb = skydeck::testing::RendererOnX;

constexpr std::pair<int, int> kCorner{20, 20};

// The menu opens at `kCorner`, as an earlier run left it.
void store_menu_corner() {
    skydeck::data::AppSettings settings;
    settings.menu_position = {static_cast<float>(kCorner.first), static_cast<float>(kCorner.second)};
    const std::filesystem::path file = common_qov::storage_file_path("app_settings");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << jsonio::to_json_pretty(settings);
}

// Blue rows down the menu's left edge below its title bar, to `depth` below its corner: headers
// and buttons (text fields, checkboxes and separators are darker). With `narrow`, only the rows
// that end before the headers do: buttons.
std::vector<int> blue_rows(const testsupport::RootShot& shot, int depth, bool narrow = false) {
    const int x = kCorner.first + 10, end = kCorner.second + depth;
    const auto blue = [&](int px, int y) { return shot.at(px, y).b > 80; };
    std::vector<int> rows;
    int y = kCorner.second;
    while (y < end && blue(x, y)) ++y;  // the title bar
    if (y == kCorner.second) return rows;
    while (y < end) {
        while (y < end && !blue(x, y)) ++y;
        if (y < end && (!narrow || !blue(x + 140, y + 4))) rows.push_back(y);
        while (y < end && blue(x, y)) ++y;
    }
    return rows;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

constexpr const char* kSaved = "saved new ar_space_display_setups to ";

// The user clicks "Save" in the renderer's menu again and again (a layout named by the empty
// text, the name field left empty) while the UI app removes 300 layouts, one after another.
TEST_F(LayoutsOnXvfb, LayoutsSavedInTheRendererWhileTheLibraryRemovesOthersStaySavedAndRemoved) {
    store_menu_corner();
    save_numbered_layouts("L", 300, {});
    ASSERT_NO_FATAL_FAILURE(listen());
    RendererProgram renderer = start(for_the_monitor());
    renderer.read_until("Setting borderless");
    const std::filesystem::path shot_file = env.root() / "menu.ppm";
    std::vector<int> headers;
    ASSERT_TRUE(eventually([&] {
        headers = blue_rows(testsupport::take_root_shot(x, shot_file), 400);
        return headers.size() >= 6;  // five headers and the exit button
    })) << "the menu never showed at its stored corner";

    // "💻 Display", the first header, opened: "Save" is its first button, above where the exit
    // button was. A press that the window did not take yet is pressed again.
    std::vector<int> buttons;
    const auto opened = [&] {
        buttons = blue_rows(testsupport::take_root_shot(x, shot_file), 400, true);
        return !buttons.empty() && buttons[0] < headers.back();
    };
    for (int press = 0; press < 5 && !opened(); ++press) {
        ASSERT_EQ(x.run("xdotool mousemove 60 " + std::to_string(headers[0] + 5) +
                        " sleep 0.2 mousedown 1 sleep 0.1 mouseup 1"),
                  0);
        for (int look = 0; look < 30 && !opened(); ++look) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(opened()) << "the display header did not open";
    if (const char* keep = std::getenv("NV_LAYOUTS_SHOT"))
        std::filesystem::copy_file(shot_file, keep, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(x.run("xdotool mousemove " + std::to_string(kCorner.first + 20) + " " +
                    std::to_string(buttons[0] + 8) + " sleep 0.2 click 1"),
              0);
    ASSERT_TRUE(eventually([&] { return count(renderer.output(), kSaved) >= 1; })) << renderer.output();

    testsupport::ChildProcess remover(NV_LAYOUTS_REMOVER, removing("L", 0, 299));
    ASSERT_TRUE(remover.started());
    const std::size_t saved_before = count(renderer.output(), kSaved);
    for (int i = 0; i < 3000 && (remover.drain(), !remover.status()); ++i)
        ASSERT_EQ(x.run("xdotool click 1 sleep 0.02"), 0);
    EXPECT_EQ(wait_for_all({&remover}), std::vector<int>{0}) << remover.output();
    const std::size_t saves_meanwhile = count(renderer.output(), kSaved) - saved_before;
    EXPECT_GT(saves_meanwhile, 0u) << "no save while the library removed";

    // And a save after the last removal brings none back.
    ASSERT_EQ(x.run("xdotool click 1"), 0);
    ASSERT_TRUE(
        eventually([&] { return count(renderer.output(), kSaved) > saved_before + saves_meanwhile; }));

    const std::vector<std::string> left = saved_layout_names();
    EXPECT_EQ(left, std::vector<std::string>{""})
        << left.size() - 1 << " removed layouts came back; the renderer saved " << saves_meanwhile
        << " times while the library removed";
}

}  // namespace
