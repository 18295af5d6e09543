#pragma once
// The real library's socket server, driven through the app's bridge, and the real renderer
// program started as the UI app starts it: the fixture of the end-to-end renderer tests.
#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "real_lib.hpp"
#include "skydeck/testing/renderer_program.hpp"
#ifdef _WIN32
#include "common_qov/common_monitor_handler.hpp"
#include "jsonio/jsonio.hpp"
#include "records/cli_args.hpp"
#endif

namespace nuvikcore_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

#ifdef _WIN32
// The arguments of a renderer started for `monitor`; `showing_it`: with a screen of that monitor
// to start with.
inline std::string started_for(const records::RenderingWindow& monitor, bool showing_it = false) {
    records::CliArgs cli;
    cli.monitor = monitor;
    if (showing_it) cli.initial_rendering_monitors = {monitor};
    return jsonio::to_json(cli);
}

// The same for the first monitor that Windows lists (under Wine, the display's first screen);
// for none when there is none.
inline std::string started_for_the_first_monitor(bool showing_it = false) {
    const auto monitors = common_qov::all_monitors();
    if (monitors.empty()) return jsonio::to_json(records::CliArgs{});
    return started_for(monitors.front(), showing_it);
}
#endif

// The renderer as the UI app starts it for the glasses' monitor: with no display on Linux; under
// Wine on a display, for the first monitor or the one that `json` names. `vulkan`: its
// --use-vulkan.
class Renderer : public skydeck::testing::RendererProgram {
  public:
    explicit Renderer(const std::filesystem::path& cwd, const char* vulkan = "true")
#ifdef _WIN32
        : Renderer(cwd, started_for_the_first_monitor(), vulkan) {
    }
    Renderer(const std::filesystem::path& cwd, const std::string& json, const char* vulkan = "true")
        : RendererProgram({"--json", json, "--use-vulkan", vulkan}, cwd) {}
    // Another build of the renderer, with the start-up arguments `json`, on Vulkan.
    Renderer(const std::filesystem::path& cwd, const std::filesystem::path& program, const std::string& json)
        : RendererProgram({"--json", json, "--use-vulkan", "true"}, cwd, Headless::No, program){}
#else
        : RendererProgram({"--json", skydeck::testing::kStartedByUi, "--use-vulkan", vulkan}, cwd,
                          Headless::Yes) {
    }
#endif
};

inline std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class RendererAgainstTheLibrary : public RealLibSocket {
  protected:
    void SetUp() override {
        RealLibSocket::SetUp();
        wait(service->startServer());
    }

    // Runs the app's loop and reads the renderer's output until `done` holds or `timeout` passes.
    template <class F>
    bool until(Renderer& renderer, F&& done, std::chrono::milliseconds timeout = 5s) {
        auto deadline = Clock::now() + timeout;
        while (true) {
            renderer.drain();
            if (done()) return true;
            if (Clock::now() >= deadline) return false;
            loop.run_until([&] { return done(); }, 20ms);
        }
    }
    bool printed(Renderer& renderer, const std::string& line, std::chrono::milliseconds timeout = 5s) {
        return until(
            renderer, [&] { return renderer.output().find(line) != std::string::npos; }, timeout);
    }

    // A renderer connects: its connection is the next stream item, and a Ping gets exactly one Pong.
    void connect_and_ping(Renderer& renderer) {
        ASSERT_TRUE(renderer.started());
        std::size_t before = received.size();
        // The renderer tries after two seconds of frame time.
        ASSERT_TRUE(until(
            renderer, [&] { return received.size() > before; }, 15s))
            << renderer.output();
        EXPECT_EQ(received[before], ClientMessage::of(ClientMessage::Kind::Connected));
        EXPECT_TRUE(printed(renderer, "Successfully connected to UI socket.\n")) << renderer.output();

        wait(service->sendEvent(ServerMessage::of(ServerMessage::Kind::Ping)));
        ASSERT_TRUE(printed(renderer, "Got message: Ping\n")) << renderer.output();
        ASSERT_TRUE(until(renderer, [&] { return received.size() > before + 1; })) << renderer.output();
        EXPECT_EQ(received[before + 1], ClientMessage::of(ClientMessage::Kind::Pong));
    }

    // Exit ends the renderer with status 0, and its going is the next stream item.
    void exit_renderer(Renderer& renderer) {
        std::size_t before = received.size();
        wait(service->sendEvent(ServerMessage::of(ServerMessage::Kind::Exit)));
        ASSERT_TRUE(until(renderer, [&] { return renderer.status().has_value(); })) << renderer.output();
        EXPECT_EQ(renderer.status(), 0) << renderer.output();
        EXPECT_NE(renderer.output().find("Got message: Exit\n"), std::string::npos) << renderer.output();
        ASSERT_TRUE(until(renderer, [&] { return received.size() > before; }));
        EXPECT_EQ(received[before], ClientMessage::of(ClientMessage::Kind::Disconnected));
        EXPECT_EQ(received.size(), before + 1);
        EXPECT_ANY_THROW(wait(service->sendEvent(ServerMessage::of(ServerMessage::Kind::Ping))))
            << "nobody to send to";
    }

#ifdef _WIN32
    // A stop sent to a connected renderer's console by `stop` ends it as Exit does: status 0, the
    // stop named once by `signal`, the link closed.
    template <class Stop>
    void expect_stopped_as_exit(Stop&& stop, int signal) {
        Renderer renderer(env.root());
        ASSERT_NO_FATAL_FAILURE(connect_and_ping(renderer));
        const std::size_t before = received.size();
        ASSERT_TRUE(stop(renderer));
        ASSERT_TRUE(until(
            renderer, [&] { return renderer.status().has_value(); }, 30s))
            << renderer.output();
        EXPECT_EQ(renderer.status(), 0) << renderer.output();
        EXPECT_EQ(count(renderer.output(), "stopping on signal "), 1u) << renderer.output();
        EXPECT_NE(renderer.output().find("stopping on signal " + std::to_string(signal) + "\n"),
                  std::string::npos)
            << renderer.output();
        ASSERT_TRUE(until(renderer, [&] { return received.size() > before; }));
        EXPECT_EQ(received[before], ClientMessage::of(ClientMessage::Kind::Disconnected));
    }

    // Waits until the renderer's window covers exactly `monitor`; `rect` is where it was last seen.
    bool covers(Renderer& renderer, const records::RenderingWindow& monitor, RECT& rect,
                std::chrono::milliseconds timeout = 15s) {
        return until(
            renderer,
            [&] {
                HWND window = FindWindowW(nullptr, L"NuvikXR ArSpace");
                return window != nullptr && GetWindowRect(window, &rect) && rect.left == monitor.x &&
                       rect.top == monitor.y && rect.right - rect.left == static_cast<LONG>(monitor.width) &&
                       rect.bottom - rect.top == static_cast<LONG>(monitor.height);
            },
            timeout);
    }
#endif
};

}  // namespace nuvikcore_test
