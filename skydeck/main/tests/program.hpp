#pragma once
// Reading what the built renderer program and the tests' helper programs leave: files, xdotool's
// answers and the renderer's stored records; and placing the renderer's window.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common_qov/data/ar_space_display_setup.hpp"
#include "common_qov/storage_manager.hpp"
#include "jsonio/jsonio.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/global_hotkeys.hpp"
#include "skydeck/data/input_controller.hpp"
#include "testsupport/root_shot.hpp"
#include "testsupport/x_server.hpp"

namespace skydeck::testing {

// A file's whole text; empty when it cannot be read (yet).
inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number of `KEY=` in xdotool's --shell output; -1 when absent.
inline int value_of(const std::string& shell, const std::string& key) {
    auto at = shell.find(key + "=");
    return at == std::string::npos ? -1 : std::stoi(shell.substr(at + key.size() + 1));
}

// Polls `done` every 50 ms, 600 times at most: a bound for a loaded machine, not a timing (the
// renderer's first link attempt alone comes two seconds after its start).
template <class F>
bool eventually(F&& done) {
    for (int i = 0; i < 600; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Moves the renderer's window to the top left corner of the server's screen and gives its
// geometry as xdotool's --shell output, once it is there (or after 200 tries); `scratch` is a
// file for xdotool's answer.
inline std::string window_moved_to_origin(const testsupport::XServer& x,
                                          const std::filesystem::path& scratch) {
    std::string geometry;
    for (int i = 0; i < 200; ++i) {
        x.run("xdotool search --name 'NuvikXR ArSpace' windowmove 0 0");
        x.run("xdotool search --name 'NuvikXR ArSpace' getwindowgeometry --shell > " + scratch.string());
        geometry = read_text(scratch);
        if (value_of(geometry, "WIDTH") > 0 && value_of(geometry, "X") == 0 && value_of(geometry, "Y") == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return geometry;
}

// A layout `name` of `screens`, saved as by the menu of an earlier run.
inline void store_layout(const std::string& name, std::vector<common_qov::ArDisplaySetupState> screens) {
    common_qov::ArSpaceDisplaySetup setups;
    setups.setups[name] = std::move(screens);
    std::filesystem::create_directories(common_qov::storage_dir());
    std::ofstream(common_qov::storage_file_path("ar_space_display_setups")) << jsonio::to_json_pretty(setups);
}

// The renderer's stored files as they must be after any end: the records it writes at start
// read back whole, and no half-written file is left beside them.
inline void expect_whole_files(const std::filesystem::path& storage) {
    auto record = [&]<class T>(const char* name, T*) {
        const std::string text = read_text(storage / (std::string(name) + ".json"));
        EXPECT_TRUE(jsonio::from_json<T>(text)) << name << ": " << text;
    };
    record("app_settings", static_cast<data::AppSettings*>(nullptr));
    record("ar_space_keybindings", static_cast<data::InputController*>(nullptr));
    record("global_keybindings", static_cast<hotkey::GlobalHotKeys*>(nullptr));
    for (const auto& entry : std::filesystem::directory_iterator(storage)) {
        // The lock of the saved layouts, which the UI app's library takes too, stays beside them,
        // empty.
        if (entry.path().filename() == "ar_space_display_setups.json.lock") {
            EXPECT_EQ(std::filesystem::file_size(entry.path()), 0u);
            continue;
        }
        EXPECT_EQ(entry.path().extension(), ".json") << "left behind: " << entry.path().filename();
    }
}

// The top rows of the menu's headers in a shot of the menu with its corner at `corner`: below its
// blue title bar, blue rows parted by dark gaps and separators down its left edge; none before the menu is
// drawn. A hovered header's blue is much brighter.
inline std::vector<int> menu_header_rows(const testsupport::RootShot& shot, std::pair<int, int> corner) {
    const int left = corner.first + 10, end = corner.second + 160;
    const auto blue = [&](int y) { return shot.at(left, y).b > 80; };  // not the grey separators
    std::vector<int> rows;
    int y = corner.second;
    while (y < end && blue(y)) ++y;  // the title bar
    if (y == corner.second) return rows;
    while (y < end) {
        while (y < end && !blue(y)) ++y;
        if (y < end) rows.push_back(y);
        while (y < end && blue(y)) ++y;
    }
    return rows;
}

}  // namespace skydeck::testing
