#pragma once
// The built renderer program as a child process, its output on a pipe read without blocking;
// killed by its pid if it still runs when the object goes.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/build_tree.hpp"
#include "testsupport/child_process.hpp"

namespace skydeck::testing {

// The start-up arguments of a renderer the UI app starts for the glasses' monitor.
inline constexpr const char* kStartedByUi =
    R"({"monitor":{"id":2,"name":"G","friendly_name":"Glasses","x":1920,"y":0,"width":1920,"height":1080,)"
    R"("scale_factor":1.0,"window_type":{"Display":{"rotation":0.0,"refresh_rate":60.0,"is_primary":false}},)"
    R"("properties":{"enabled":true,"capture_resolution":"R1080p","capture_fps":"F60"}},)"
    R"("initial_rendering_monitors":[],"immersive_assets":[]})";

class RendererProgram : public testsupport::ChildProcess {
  public:
    // Headless: with no display to open (DISPLAY and WAYLAND_DISPLAY unset for the child).
    enum class Headless : bool { No, Yes };

    // `program`: another build of the renderer, e.g. for tools run by hand; empty: this build's.
    // `pending_signals`: signals that reach it before it starts (see ChildProcess::Options).
    RendererProgram(std::vector<std::string> args, const std::filesystem::path& cwd,
                    Headless headless = Headless::No, const std::filesystem::path& program = {},
                    std::vector<int> pending_signals = {})
        : ChildProcess(
              program.empty() ? std::filesystem::path(SKYDECK_PROGRAM) : program, std::move(args),
              {.cwd = cwd, .unset_env = unset_for(headless), .pending_signals = std::move(pending_signals)}) {
    }

  private:
    static std::vector<std::string> unset_for(Headless headless) {
        if (headless == Headless::Yes) return {"DISPLAY", "WAYLAND_DISPLAY"};
        return {};
    }
};

}  // namespace skydeck::testing
