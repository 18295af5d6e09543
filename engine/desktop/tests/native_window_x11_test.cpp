// The seam between shell and renderer on a private X server: the SDL shell hands out its X
// windows, and the Vulkan renderer draws into any X window it is given the handle of, one that
// no SDL made included.
#include "engine/default_plugins.hpp"
#include "engine/desktop_backends.hpp"
#include "engine/mesh.hpp"
#include "engine/native_window.hpp"
#include "engine/vulkan_renderer.hpp"

#include "engine/testing/desktop_fixture.hpp"

#include "testsupport/x_server.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

using engine::test::near;
using engine::test::text_of;

// An X window of the test's own, on a connection of its own.
struct PlainXWindow {
    Display* display = nullptr;
    ::Window window = 0;

    PlainXWindow(const std::string& name, unsigned width, unsigned height) {
        display = XOpenDisplay(name.c_str());
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~PlainXWindow() {
        if (!display) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    PlainXWindow(const PlainXWindow&) = delete;
    PlainXWindow& operator=(const PlainXWindow&) = delete;

    // The window's pixel as the X server holds it.
    glm::u8vec4 at(int x, int y) const {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {0, 0, 0, 0};
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                static_cast<std::uint8_t>(p), 255};
    }
};

// The renderer's windows as a shell of another toolkit would give them: every shell window is
// the one X window.
class OneXWindow final : public engine::NativeWindows {
  public:
    explicit OneXWindow(const PlainXWindow& window) : window_(window) {}
    engine::NativeWindowSystem window_system() const override { return engine::NativeWindowSystem::Xlib; }
    base::Result<engine::NativeWindowHandle, std::string> draw_into(engine::ShellWindowId id) override {
        asked.push_back(id);
        return engine::XlibWindowHandle{window_.display, window_.window};
    }
    glm::uvec2 drawable_size(engine::ShellWindowId) const override {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XGetGeometry(window_.display, window_.window, &root, &x, &y, &w, &h, &border, &depth);
        return {w, h};
    }
    bool take_window_event(engine::ShellWindowId) override { return false; }

    std::vector<engine::ShellWindowId> asked;

  private:
    const PlainXWindow& window_;
};

TEST(NativeWindows, TheRendererDrawsIntoAnXWindowItIsOnlyGivenTheHandleOf) {
    ::setenv("VK_ICD_FILENAMES", engine::test::kLavapipe, 1);
    testsupport::XServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    PlainXWindow x(server.display(), 320, 240);
    ASSERT_NE(x.display, nullptr);
    auto windows = std::make_shared<OneXWindow>(x);
    engine::VulkanOptions options;
    options.vsync = false;
    auto renderer = engine::VulkanRenderer::create(windows, options);
    ASSERT_TRUE(renderer) << renderer.error();

    // The app's windows are the headless shell's: only the renderer sees the X window.
    engine::App app;
    engine::DefaultPlugins plugins;
    plugins.window.primary_window = engine::test::window_at({0, 0}, 320, 240);
    plugins.render.renderer = *renderer;
    app.add_plugins(plugins);
    app.world().insert_resource(engine::ClearColor{{0, 0, 1, 1}});
    auto& images = app.world().init_resource<engine::Assets<engine::Image>>();
    engine::Handle<engine::Image> red = images.add(engine::Image::filled(16, 16, {255, 0, 0, 255}));
    auto quad =
        app.world().init_resource<engine::Assets<engine::Mesh>>().add(engine::Mesh::rectangle(1.0f, 1.0f));
    app.world().spawn(engine::Mesh3d{quad}, engine::UnlitTexturedMaterial{red}, engine::Transform{});
    app.world().spawn(engine::Camera{}, engine::Camera3d{}, engine::PerspectiveProjection{},
                      engine::Transform::from_translation({0, 0, 3}).looking_at({0, 0, 0}));
    (*renderer)->wait_for_pipelines();
    for (int i = 0; i < 3; ++i) app.update();
    (*renderer)->request_screenshot();
    app.update();
    auto shot = (*renderer)->take_screenshot();
    ASSERT_TRUE(shot);
    shot->save_ppm(engine::test::artefact("engine_plain_x_window.ppm"));

    ASSERT_EQ(windows->asked.size(), 1u) << "one surface for the primary window, made once";
    EXPECT_EQ((*renderer)->swapchain_extent(), glm::uvec2(320, 240));
    EXPECT_TRUE(near(shot->at(160, 120), {255, 0, 0, 255})) << text_of(shot->at(160, 120));
    EXPECT_TRUE(near(shot->at(5, 5), {0, 0, 255, 255})) << text_of(shot->at(5, 5));
    // What was presented is in that X window.
    EXPECT_TRUE(near(x.at(160, 120), {255, 0, 0, 255})) << text_of(x.at(160, 120));
    EXPECT_TRUE(near(x.at(5, 5), {0, 0, 255, 255})) << text_of(x.at(5, 5));
}

// The handle the SDL shell hands out is the X window it opened for the app's window, on a
// connection to the app's display; a window that is gone has none.
TEST(NativeWindows, TheShellHandsOutTheXWindowOfTheAppsWindow) {
    engine::test::Desktop d;
    engine::Window window = engine::test::window_at({40, 30}, 300, 200);
    window.title = "handed out";
    ASSERT_TRUE(d.open(window));
    d.settle();
    engine::SdlWindowShell& shell = d.shell();
    EXPECT_EQ(shell.window_system(), engine::NativeWindowSystem::Xlib);
    auto handle = shell.draw_into(d.shell_id());
    ASSERT_TRUE(handle) << handle.error();
    const auto* xlib = std::get_if<engine::XlibWindowHandle>(&*handle);
    ASSERT_NE(xlib, nullptr);

    PlainXWindow other(d.server->display(), 1, 1);
    ASSERT_NE(other.display, nullptr);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(other.display, static_cast<::Window>(xlib->window), &name));
    EXPECT_STREQ(name, "handed out");
    XFree(name);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(other.display, static_cast<::Window>(xlib->window), &attributes));
    EXPECT_EQ(attributes.width, 300);
    EXPECT_EQ(attributes.height, 200);
    EXPECT_EQ(shell.drawable_size(d.shell_id()), glm::uvec2(300, 200));
    // SDL's connection, not one of the test's.
    EXPECT_NE(xlib->display, static_cast<void*>(other.display));
    EXPECT_STREQ(DisplayString(static_cast<Display*>(xlib->display)), d.server->display().c_str());

    EXPECT_FALSE(shell.draw_into(d.shell_id() + 100));
}

}  // namespace
