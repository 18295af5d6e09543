#pragma once
// The desktop back ends on a private X server with lavapipe, for tests that look at frames.
#include "engine/default_plugins.hpp"
#include "engine/desktop_backends.hpp"
#include "engine/gltf.hpp"
#include "engine/mesh.hpp"

#include "testsupport/artefact.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::test {

constexpr const char* kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// Keeps the frames of a failing test for a look.
using testsupport::artefact;

struct Desktop {
    testsupport::TempEnv env;
    std::unique_ptr<testsupport::XServer> server;
    // The monitor list handed to the shell; none: SDL's displays.
    std::shared_ptr<MonitorList> monitor_list;
    std::optional<DesktopBackends> backends;
    std::unique_ptr<App> app;

    explicit Desktop(testsupport::XServer::Options options = {}) {
        ::setenv("VK_ICD_FILENAMES", kLavapipe, 1);
        ::setenv("VK_DRIVER_FILES", kLavapipe, 1);
        server = std::make_unique<testsupport::XServer>(options);
    }
    ~Desktop() {
        app.reset();
        backends.reset();
    }

    // Opens the back ends and an app with `window` as its primary window.
    ::testing::AssertionResult open(Window window, bool staging_uploads = false) {
        if (!server->ok()) return ::testing::AssertionFailure() << server->error();
        DesktopOptions options;
        options.renderer.vsync = false;
        options.renderer.staging_uploads = staging_uploads;
        options.monitors = monitor_list;
        auto created = DesktopBackends::create(std::move(options));
        if (!created) return ::testing::AssertionFailure() << created.error().reason;
        backends = std::move(*created);
        app = std::make_unique<App>();
        DefaultPlugins plugins;
        plugins.window = backends->window_plugin(window);
        plugins.render = backends->render_plugin();
        app->add_plugins(plugins, *backends);
        return ::testing::AssertionSuccess();
    }
    World& world() { return app->world(); }
    VulkanRenderer& renderer() { return *backends->renderer; }
    Entity primary() {
        for (Entity e : Query<Entity, With<PrimaryWindow>>(world())) return e;
        return Entity::placeholder();
    }
    template <class T>
    static T& must(T* p) {
        if (!p) std::abort();
        return *p;
    }
    Window& window() { return must(world().get<Window>(primary())); }
    const UiPassWants& wants() { return must(world().get_resource<UiPassWants>()); }
    SdlWindowShell& shell() { return must(backends->shell.get()); }
    ShellWindowId shell_id() {
        auto* open = must(world().get_resource<WindowShellLink>()).by_entity(primary());
        return open ? open->id : 0;
    }
    Screenshot frame() {
        renderer().request_screenshot();
        app->update();
        auto shot = renderer().take_screenshot();
        return shot ? std::move(*shot) : Screenshot{};
    }
    // Frames until the pipelines are compiled and the window is drawn into.
    void settle() {
        renderer().wait_for_pipelines();
        for (int i = 0; i < 3; ++i) app->update();
    }
    // An environment from glTF text, written to `name` in the temporary folder and loaded by
    // absolute path (the environments' way) under a root at `place`; in the world after a frame
    // (its images a frame later).
    Entity environment(const std::string& name, const std::string& gltf, Transform place = {}) {
        Entity root = spawn_environment(name, gltf, place);
        app->update();
        return root;
    }
    // The same before any frame has run.
    Entity spawn_environment(const std::string& name, const std::string& gltf, Transform place = {}) {
        if (!environments_allowed) {
            app->add_plugins(GltfPlugin{});
            AssetServer unrestricted(
                {env.root(), UnapprovedPathMode::Allow, AssetSettings::Mode::Synchronous});
            unrestricted.register_loader<Scene>({"gltf", "glb"}, AssetServer::Loader<Scene>(load_gltf_scene));
            world().insert_resource(std::move(unrestricted));
            environments_allowed = true;
        }
        std::string file = (env.root() / name).string();
        std::ofstream(file, std::ios::binary) << gltf;
        return world().spawn(SceneRoot{must(world().get_resource<AssetServer>()).load<Scene>(file)}, place);
    }
    bool environments_allowed = false;
    // Only these lights (none: darkness but for `ambient`).
    void light(std::vector<DirectionalLight> lights, glm::vec3 ambient) {
        std::vector<Entity> old;
        for (Entity e : Query<Entity, With<DirectionalLight>>(world())) old.push_back(e);
        for (Entity e : old) world().despawn(e);
        if (lights.empty()) lights.push_back(DirectionalLight{{0, 0, -1}, glm::vec3(0.0f)});
        for (const DirectionalLight& l : lights) world().spawn(l);
        world().insert_resource(AmbientLight{ambient, ambient});
    }
    Entity camera_at(glm::vec3 position) {
        return world().spawn(Camera{}, Camera3d{}, PerspectiveProjection{},
                             Transform::from_translation(position).looking_at({0, 0, 0}));
    }
};

inline Window window_at(glm::ivec2 at, std::uint32_t w = 640, std::uint32_t h = 480) {
    Window window;
    window.title = "engine test";
    window.position = WindowPosition::at_physical(at);
    window.resolution.set_physical(w, h);
    return window;
}

inline bool near(glm::u8vec4 a, glm::u8vec4 b, int tolerance = 8) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > tolerance) return false;
    return true;
}

// Linear light as the renderer writes it: sRGB bytes.
inline glm::u8vec4 srgb(glm::vec3 linear) {
    glm::u8vec4 out{0, 0, 0, 255};
    for (int i = 0; i < 3; ++i) {
        float c = std::clamp(linear[i], 0.0f, 1.0f);
        c = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): clamped to 0..1, so +0.5 rounds
        out[i] = static_cast<std::uint8_t>(c * 255.0f + 0.5f);
    }
    return out;
}

inline std::string text_of(glm::u8vec4 c) {
    return "(" + std::to_string(int(c.r)) + "," + std::to_string(int(c.g)) + "," + std::to_string(int(c.b)) +
           ")";
}

// Where a world point lands in the window, in the renderer's own projection.
inline glm::vec2 to_pixel(glm::vec3 camera, glm::vec3 point, glm::vec2 size) {
    glm::mat4 view = glm::inverse(Transform::from_translation(camera).looking_at({0, 0, 0}).compute_matrix());
    glm::mat4 proj = PerspectiveProjection{0.785398163f, size.x / size.y, 0.1f, 1000.0f}.matrix();
    glm::vec4 clip = proj * view * glm::vec4(point, 1.0f);
    glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {(ndc.x + 1.0f) * 0.5f * size.x, (1.0f - ndc.y) * 0.5f * size.y};
}

}  // namespace engine::test
