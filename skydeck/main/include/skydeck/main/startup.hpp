#pragma once
// Start-up of the renderer: the engine's GPU settings from the command line, and the resources
// and plugins of every feature in their fixed order.
#include <filesystem>
#include <optional>

#include "common_qov/data/cli_args.hpp"
#include "common_qov/monitor_system.hpp"
#include "engine/engine.hpp"
#include "skydeck/data/ar_space_args.hpp"

namespace skydeck {

// Whether this platform has a Direct3D 12 back end; where it has none that choice runs on
// Vulkan and the printed lines say so.
bool platform_has_dx12();

// The GPU settings of the command line; prints "Backends: {}", "GPU Power Preference: {}" and
// "DXCompiler: {}". `working_dir` is where "dxcompiler.dll" is looked for.
engine::RenderSettings configure_gpu(const data::ArSpaceArgs& args, const std::filesystem::path& working_dir);

// Inserts the resources and adds the plugins, the engine's group first (built from `defaults`).
void compose(engine::App& app, engine::DefaultPlugins defaults, const data::ArSpaceArgs& args,
             const common_qov::CliArgs& cli_args, common_qov::MonitorSystem& monitors);

// The whole program; returns the process's exit status.
int run_skydeck(int argc, const char* const* argv);

}  // namespace skydeck
