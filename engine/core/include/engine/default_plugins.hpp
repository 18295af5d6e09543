#pragma once
// The default plugin group: log output, diagnostics store, input, windows, assets, transforms,
// cameras, UI layout and rendering, in that order. The headless twins are the defaults (scripted
// window shell, null renderer, synchronous asset loads); a desktop build passes the SDL window
// shell, the Vulkan renderer and background asset loading.
#include "engine/app.hpp"
#include "engine/assets.hpp"
#include "engine/camera.hpp"
#include "engine/diagnostics.hpp"
#include "engine/input.hpp"
#include "engine/late_camera.hpp"
#include "engine/log_plugin.hpp"
#include "engine/render.hpp"
#include "engine/transform.hpp"
#include "engine/ui.hpp"
#include "engine/window.hpp"

namespace engine {

struct DefaultPlugins {
    LogPlugin log;
    WindowPlugin window;
    RenderPlugin render;
    AssetPlugin assets{AssetSettings{"assets", UnapprovedPathMode::Forbid, AssetSettings::Mode::Synchronous}};

    void build(App& app) {
        app.add_plugins(log, DiagnosticsPlugin{}, InputPlugin{}, window, assets, TransformPlugin{},
                        CameraPlugin{}, UiPlugin{}, render);
    }
};

}  // namespace engine
