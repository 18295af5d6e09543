// The SDL window shell and the Vulkan renderer, made together and handed the app's UI context.
#include "engine/desktop_backends.hpp"

#include "engine/gpu_settings.hpp"

#include "base/log.hpp"
#include "base/out.hpp"

#include <utility>

namespace engine {

namespace {
constexpr const char* kTarget = "engine::vulkan";
}  // namespace

base::Result<DesktopBackends, std::string> DesktopBackends::create(VulkanOptions options) {
    auto choice = choose_backend(options.settings.backends, false);
    if (!choice) return base::make_unexpected(choice.error());
    for (const std::string& line : render_settings_lines(options.settings, *choice)) base::out::write_line(line);
    auto shell = SdlWindowShell::create();
    if (!shell) return base::make_unexpected(shell.error());
    RenderSettings settings = options.settings;
    auto renderer = VulkanRenderer::create(*shell, std::move(options));
    if (!renderer) return base::make_unexpected(renderer.error());
    base::log::info(kTarget, "drawing with Vulkan on {}", (*renderer)->device_name());
    return DesktopBackends{*shell, *renderer, settings};
}

WindowPlugin DesktopBackends::window_plugin(std::optional<Window> primary_window, ExitCondition exit_condition) const {
    WindowPlugin plugin;
    plugin.primary_window = std::move(primary_window);
    plugin.exit_condition = exit_condition;
    plugin.shell = shell;
    return plugin;
}

RenderPlugin DesktopBackends::render_plugin() const {
    RenderPlugin plugin;
    plugin.renderer = renderer;
    plugin.settings = settings;
    return plugin;
}

void DesktopBackends::build(App& app) {
    if (!app.is_plugin_added<UiContextPlugin>()) app.add_plugins(UiContextPlugin{renderer->ui_fonts(), true});
    UiContext ui = app.world().resource<UiContext>();
    shell->attach_ui(ui);
    renderer->attach_ui(ui);
    app.init_resource<Assets<Mesh>>()
        .init_resource<Assets<Image>>()
        .insert_resource(TextMeasure{[ui](const Text& t) { return ui.measure_text(t.text, t.font_size); }});
}

}  // namespace engine
