#pragma once
// The built renderer program as a child process, its output on a pipe; and reading the files
// the tests' helper programs leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jsonio/jsonio.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/global_hotkeys.hpp"
#include "skydeck/data/input_controller.hpp"
#include "testsupport/child_process.hpp"

namespace skydeck::testing {

class Program : public testsupport::ChildProcess {
public:
    Program(std::vector<std::string> args, const std::filesystem::path& cwd)
        : ChildProcess(SKYDECK_PROGRAM, std::move(args), {.cwd = cwd, .unset_env = {}}) {}
};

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
    for (const auto& entry : std::filesystem::directory_iterator(storage))
        EXPECT_EQ(entry.path().extension(), ".json") << "left behind: " << entry.path().filename();
}

}  // namespace skydeck::testing
