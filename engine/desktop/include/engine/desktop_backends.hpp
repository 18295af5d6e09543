#pragma once
// The desktop back ends together, made from the back-end choice: the SDL shell, the renderer
// of the chosen GPU API drawing into its windows, and the UI context the shell feeds and the
// renderer draws.
//   auto desktop = DesktopBackends::create(DesktopOptions{}).value();
//   DefaultPlugins plugins;
//   plugins.window = desktop.window_plugin(window);
//   plugins.render = desktop.render_plugin();
//   app.add_plugins(plugins, desktop);
#include "engine/gpu_settings.hpp"
#include "engine/monitor_list.hpp"
#include "engine/render.hpp"
#include "engine/sdl_shell.hpp"
#include "engine/vulkan_renderer.hpp"
#include "engine/window.hpp"

#include "base/result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {

struct DesktopOptions {
    // The renderer's; its settings' back-end set is the one chosen from.
    VulkanOptions renderer;
    // The shell's monitors; none: the window system's displays.
    std::shared_ptr<MonitorList> monitors;
};

// What could not be had, and why.
struct DesktopError {
    enum class Stage : std::uint8_t { Backend, Shell, Renderer };
    Stage stage = Stage::Backend;
    std::string reason;
};

struct DesktopBackends {
    std::shared_ptr<SdlWindowShell> shell;
    std::shared_ptr<VulkanRenderer> renderer;
    RenderSettings settings;
    BackendChoice choice;

    // Whether a Direct3D 12 back end is built: none is, so a set that asks for it is served by
    // Vulkan (`BackendChoice::dx12_mapped_to_vulkan`, which the settings lines tell).
    static bool has_dx12() { return false; }
    // The back end chosen for the settings' set, then the shell, then the renderer.
    static base::Result<DesktopBackends, DesktopError> create(DesktopOptions options);

    WindowPlugin window_plugin(std::optional<Window> primary_window = Window{},
                               ExitCondition exit_condition = ExitCondition::DontExit) const;
    RenderPlugin render_plugin() const;
    // The UI context (UiContextPlugin with the renderer's fonts, publishing its wants-input
    // flags), fed by the shell and drawn by the renderer, and text measuring.
    void build(App& app);
};

}  // namespace engine
