#pragma once
// Start-up of the renderer: the engine's GPU settings from the command line, and the resources
// and plugins of every feature in their fixed order.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common_qov/monitor_system.hpp"
#include "engine/engine.hpp"
#include "engine/gpu_settings.hpp"
#include "records/cli_args.hpp"
#include "skydeck/data/ar_space_args.hpp"

namespace engine {
class MonitorList;
}

namespace skydeck {

// Makes Xlib safe to use from several threads: the window shell, the screens' capture workers,
// the hook thread and the monitor queries each have connections of their own. Must come before
// any other Xlib call of the process, so it is main's first call. Nothing where there is no Xlib.
void prepare_xlib_threads();

// Whether this build has a Direct3D 12 back end (none has yet); where it has none that choice
// is served as Vulkan's would be and the printed lines say so.
bool platform_has_dx12();

// Whether this build has a desktop back end (a window shell and a GPU renderer) for its platform.
bool platform_has_desktop_backends();

// The GPU settings of the command line; prints the lines of `gpu_lines`. `working_dir` is where
// "dxcompiler.dll" is looked for. The back-end set is the one asked for; where Direct3D 12 does
// not exist the line says that Vulkan serves it.
engine::RenderSettings configure_gpu(const data::ArSpaceArgs& args, const std::filesystem::path& working_dir);

// "Backends: {}", "GPU Power Preference: {}" and "DXCompiler: {}"; then, in a build without a
// desktop back end, a line of its own saying that nothing is drawn in a window.
std::vector<std::string> gpu_lines(const engine::RenderSettings& settings,
                                   const engine::BackendChoice& choice, bool desktop_backends);

// The desktop's monitors as the renderer reads them. Where the platform can watch them (RandR's
// events), the window shell and every reader on the frame thread (scene set-up, clicks, the
// display-position sync) share the watch's list, so none of them makes the system probe its
// outputs; elsewhere the platform's own list, read when asked.
struct DesktopMonitors {
    std::shared_ptr<engine::MonitorList> list;  // the window shell's; none: the window system's displays
    std::shared_ptr<common_qov::MonitorSystem> system;
};
DesktopMonitors desktop_monitors();
// The platform's list as the window shell names monitors: the primary one first, each with the
// id every other part of the program uses.
std::vector<engine::Monitor> shell_monitors(std::vector<common_qov::MonitorInfo> list);
// The platform's own list alone.
DesktopMonitors unwatched_desktop_monitors();

// Puts the desktop window shell (with `monitors`) and GPU renderer into `defaults` and answers
// the plugin that goes with them; nothing (and a line saying why) where they cannot start, e.g.
// no display.
std::optional<std::function<void(engine::App&)>> use_desktop_backends(
    engine::DefaultPlugins& defaults, std::shared_ptr<engine::MonitorList> monitors);

// The engine's default plugins as the renderer sets them: assets also from outside the asset
// folder (loaded in the background), no window at start, no exit when windows close.
engine::DefaultPlugins renderer_default_plugins();

// The asset loaders of the immersive environments (glTF where the build has a reader).
void add_scene_loaders(engine::App& app);

// Inserts the resources and adds the plugins, the engine's group first (built from `defaults`,
// followed by `backend_plugin` when there is one).
void compose(engine::App& app, engine::DefaultPlugins defaults, const data::ArSpaceArgs& args,
             const records::CliArgs& cli_args, common_qov::MonitorSystem& monitors,
             std::optional<std::function<void(engine::App&)>> backend_plugin = std::nullopt);

// The whole program; returns the process's exit status. `before_compose`, when given, runs on
// the app before `compose`: what it inserts (e.g. the screens' `ScreenCapture`) takes the place
// of the default, as for a program that tests the renderer with a scripted part.
int run_skydeck(int argc, const char* const* argv,
                const std::function<void(engine::App&)>& before_compose = {});

}  // namespace skydeck
