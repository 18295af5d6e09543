#pragma once
// The default plugin group: log output, diagnostics store, input, windows, transforms, UI
// layout and rendering. The headless twins are the defaults; a desktop build passes the SDL
// window shell and the Vulkan renderer.
#include <engine/app.hpp>
#include <engine/diagnostics.hpp>
#include <engine/input.hpp>
#include <engine/log_plugin.hpp>
#include <engine/render.hpp>
#include <engine/transform.hpp>
#include <engine/ui.hpp>
#include <engine/window.hpp>

namespace engine {

struct DefaultPlugins {
    LogPlugin log;
    WindowPlugin window;
    RenderPlugin render;

    void build(App& app) {
        app.add_plugins(log, DiagnosticsPlugin{}, InputPlugin{}, window, TransformPlugin{}, UiPlugin{}, render);
    }
};

}  // namespace engine
