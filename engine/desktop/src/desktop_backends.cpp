// The back ends made for the back-end choice and handed the app's UI context.
#include "engine/desktop_backends.hpp"

#include <utility>

namespace engine {

base::Result<DesktopBackends, DesktopError> DesktopBackends::create(DesktopOptions options) {
    const RenderSettings settings = options.renderer.settings;
    auto choice = choose_backend(settings.backends, has_dx12());
    if (!choice) return base::make_unexpected(DesktopError{DesktopError::Stage::Backend, choice.error()});
    auto shell = SdlWindowShell::create(std::move(options.monitors));
    if (!shell) return base::make_unexpected(DesktopError{DesktopError::Stage::Shell, shell.error()});
    auto renderer = VulkanRenderer::create(*shell, std::move(options.renderer));
    if (!renderer)
        return base::make_unexpected(DesktopError{DesktopError::Stage::Renderer, renderer.error()});
    return DesktopBackends{*shell, *renderer, settings, *choice};
}

WindowPlugin DesktopBackends::window_plugin(std::optional<Window> primary_window,
                                            ExitCondition exit_condition) const {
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
    app.init_resource<Assets<Mesh>>().init_resource<Assets<Image>>().insert_resource(
        TextMeasure{[ui](const Text& t) { return ui.measure_text(t.text, t.font_size); }});
}

}  // namespace engine
