#include "skydeck/main/startup.hpp"

#include "base/out.hpp"
#include "engine/imgui_pass.hpp"
#include "engine/vulkan_renderer.hpp"

namespace skydeck {
namespace {

// The menu's wants-input flags as the input gate reads them.
void publish_ui_wants(engine::Res<engine::ImGuiWantsInput> imgui, engine::ResMut<engine::UiPassWants> wants) {
    wants->hovering_any_window = imgui->hovering_any_window;
    wants->wants_mouse = imgui->wants_pointer;
    wants->item_active = imgui->item_active;
    wants->wants_keyboard = imgui->wants_keyboard;
    wants->popup_open = imgui->popup_open;
}

}  // namespace

std::optional<std::function<void(engine::App&)>> use_desktop_backends(engine::DefaultPlugins& defaults) {
    auto shell = engine::SdlWindowShell::create();
    if (!shell) {
        base::out::line("No desktop window shell ({}): running headless", shell.error());
        return std::nullopt;
    }
    engine::VulkanOptions options;
    options.settings = defaults.render.settings;
    auto renderer = engine::VulkanRenderer::create(*shell, options);
    if (!renderer) {
        base::out::line("No Vulkan renderer ({}): running headless", renderer.error());
        return std::nullopt;
    }
    base::out::line("Window shell: SDL, renderer: Vulkan on {}", (*renderer)->device_name());
    defaults.window.shell = *shell;
    defaults.render.renderer = *renderer;
    engine::DesktopBackends desktop{*shell, *renderer, options.settings};
    return [desktop](engine::App& app) mutable {
        app.add_plugins(desktop);
        app.add_systems(engine::PostUpdate, publish_ui_wants);
    };
}

}  // namespace skydeck
