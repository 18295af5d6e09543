#include "skydeck/main/startup.hpp"

#include <cstdlib>

#include "base/out.hpp"
#include "engine/vulkan_renderer.hpp"

namespace skydeck {

std::optional<std::function<void(engine::App&)>> use_desktop_backends(engine::DefaultPlugins& defaults) {
    auto shell = engine::SdlWindowShell::create();
    if (!shell) {
        base::out::line("No desktop window shell ({}): running headless", shell.error());
        return std::nullopt;
    }
    engine::VulkanOptions options;
    options.settings = defaults.render.settings;
    // Frame timings for measuring the renderer from outside (see the pose latency benchmark).
    if (const char* trace = std::getenv("SKYDECK_FRAME_TRACE")) options.frame_trace = trace;
    auto renderer = engine::VulkanRenderer::create(*shell, options);
    if (!renderer) {
        base::out::line("No Vulkan renderer ({}): running headless", renderer.error());
        return std::nullopt;
    }
    base::out::line("Window shell: SDL, renderer: Vulkan on {}", (*renderer)->device_name());
    defaults.window.shell = *shell;
    defaults.render.renderer = *renderer;
    engine::DesktopBackends desktop{*shell, *renderer, options.settings};
    return [desktop](engine::App& app) mutable { app.add_plugins(desktop); };
}

}  // namespace skydeck
