#pragma once
// Saved layouts for the tests that change them from several programs at once: written and read
// back with the renderer's own code, and removed by the real companion library in processes of
// their own (helpers/layouts_remover.cpp).
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common_qov/persistent_init.hpp"
#include "testsupport/child_process.hpp"

namespace nuvikcore_test {

// "<prefix>0" to "<prefix><count - 1>", one screen each, and `others` with none, in the file.
inline void save_numbered_layouts(const std::string& prefix, int count,
                                  const std::vector<std::string>& others) {
    auto setups = common_qov::load_display_setups();
    auto saved = setups.update([&](common_qov::ArSpaceDisplaySetup& s) {
        common_qov::ArDisplaySetupState state;
        state.rendering_window.width = 1920;
        state.rendering_window.height = 1080;
        for (int n = 0; n < count; ++n) s.setups[prefix + std::to_string(n)] = {state};
        for (const auto& name : others) s.setups[name] = {};
    });
    if (!saved) throw std::runtime_error(saved.error().text());
}

// The names of the file's layouts, sorted.
inline std::vector<std::string> saved_layout_names() {
    const auto setups = common_qov::load_display_setups();
    std::vector<std::string> names;
    for (const auto& [name, states] : setups->setups) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Waits for every one of `children` to end, reading the output of all meanwhile (a remover's
// library logs every call: a pipe left unread would stop it); their exit statuses.
inline std::vector<int> wait_for_all(const std::vector<testsupport::ChildProcess*>& children,
                                     std::chrono::seconds bound = std::chrono::seconds(300)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        bool running = false;
        for (auto* child : children) {
            child->drain();
            running = running || !child->status();
        }
        if (!running || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<int> statuses;
    statuses.reserve(children.size());
    for (auto* child : children) statuses.push_back(child->status().value_or(-1));
    return statuses;
}

// The arguments of a remover of "<prefix><first>" to "<prefix><last>".
inline std::vector<std::string> removing(const std::string& prefix, int first, int last) {
    return {prefix, std::to_string(first), std::to_string(last)};
}

}  // namespace nuvikcore_test
