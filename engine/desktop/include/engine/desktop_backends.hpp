#pragma once
// The desktop back ends together: the SDL shell, the Vulkan renderer drawing into its windows,
// and the UI context the shell feeds and the renderer draws.
//   auto desktop = DesktopBackends::create(VulkanOptions{}).value();
//   DefaultPlugins plugins;
//   plugins.window = desktop.window_plugin(window);
//   plugins.render = desktop.render_plugin();
//   app.add_plugins(plugins, desktop);
#include "engine/render.hpp"
#include "engine/sdl_shell.hpp"
#include "engine/vulkan_renderer.hpp"
#include "engine/window.hpp"

#include "base/result.hpp"

#include <memory>
#include <optional>
#include <string>

namespace engine {

struct DesktopBackends {
    std::shared_ptr<SdlWindowShell> shell;
    std::shared_ptr<VulkanRenderer> renderer;
    RenderSettings settings;

    // Also prints the renderer's settings lines.
    static base::Result<DesktopBackends, std::string> create(VulkanOptions options);
    WindowPlugin window_plugin(std::optional<Window> primary_window = Window{},
                               ExitCondition exit_condition = ExitCondition::DontExit) const;
    RenderPlugin render_plugin() const;
    // The UI context (UiContextPlugin with the renderer's fonts, publishing its wants-input
    // flags), fed by the shell and drawn by the renderer, and text measuring.
    void build(App& app);
};

}  // namespace engine
