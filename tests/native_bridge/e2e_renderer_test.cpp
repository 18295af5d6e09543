// The real library's socket server, driven through the app's bridge, against the real renderer
// program started as the UI app starts it, in a temporary runtime folder: headless on Linux; under
// Wine on a display (Xvfb), where it opens its window on the monitor that its arguments name.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "renderer_against_library.hpp"
#include "testsupport/temp_env.hpp"
#ifdef _WIN32
#include "testsupport/root_shot.hpp"
#include "testsupport/unix_program.hpp"
#else
#include "stderr_file.hpp"
#endif

namespace {

using namespace nuvikcore_test;

// Each of `lines` printed exactly once, in the order given.
void expect_once_in_order(const std::string& out, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(count(out, line), 1u) << line << out;
        auto found = out.find(line);
        if (found == std::string::npos) continue;
        EXPECT_GE(found, at) << line << "out of order\n" << out;
        at = found;
    }
}

TEST_F(RendererAgainstTheLibrary, ConnectsTalksBothWaysEndsOnExitAndASecondRendererConnectsAgain) {
    {
        Renderer renderer(env.root());
        ASSERT_NO_FATAL_FAILURE(connect_and_ping(renderer));

        // Five messages sent back to back, none awaited before the next: all arrive, in order.
        std::vector<Async<void>> sends;
        for (int i = 1; i <= 5; ++i)
            sends.push_back(service->sendEvent(ServerMessage::show_popup("Popup " + std::to_string(i))));
        for (auto& sent : sends) wait(sent);
        // Each is received by the socket thread and then carried out by the frame loop.
        ASSERT_TRUE(printed(renderer, "Showing popup: Popup 5\n")) << renderer.output();
        std::vector<std::string> got, shown;
        for (int i = 1; i <= 5; ++i) {
            got.push_back("Got message: ShowPopup(\"Popup " + std::to_string(i) + "\")\n");
            shown.push_back("Showing popup: Popup " + std::to_string(i) + "\n");
        }
        const std::string& out = renderer.output();
        expect_once_in_order(out, got);
        expect_once_in_order(out, shown);
        EXPECT_EQ(out.find("Got invalid message"), std::string::npos) << out;
        EXPECT_EQ(received.size(), 2u) << "only Connected and one Pong so far";

        ASSERT_NO_FATAL_FAILURE(exit_renderer(renderer));
    }
    {
        Renderer again(env.root());
        ASSERT_NO_FATAL_FAILURE(connect_and_ping(again));
        ASSERT_NO_FATAL_FAILURE(exit_renderer(again));
    }
    const std::vector<ClientMessage> expected = {ClientMessage::of(ClientMessage::Kind::Connected),
                                                 ClientMessage::of(ClientMessage::Kind::Pong),
                                                 ClientMessage::of(ClientMessage::Kind::Disconnected),
                                                 ClientMessage::of(ClientMessage::Kind::Connected),
                                                 ClientMessage::of(ClientMessage::Kind::Pong),
                                                 ClientMessage::of(ClientMessage::Kind::Disconnected)};
    EXPECT_EQ(received, expected);
}

}  // namespace

#ifndef _WIN32
namespace {

// While the app's renderer is connected, a renderer started by hand with the same runtime folder
// is refused: the log names its process once, it hears nothing of what the app sends, the app
// hears nothing of it, and it stays a renderer whose server closed its end.
TEST_F(RendererAgainstTheLibrary, ASecondRendererIsRefusedAndHearsNothingTheAppSends) {
    Renderer first(env.root());
    ASSERT_NO_FATAL_FAILURE(connect_and_ping(first));
    std::string log, by_hand;
    pid_t second_pid = 0;
    {
        StderrFile stderr_file;
        Renderer second(env.root());
        ASSERT_TRUE(second.started());
        second_pid = second.pid();
        const std::string refused = "refused the renderer of process " + std::to_string(second_pid) + " (";
        ASSERT_TRUE(until(
            second, [&] { return stderr_file.contents().find(refused) != std::string::npos; }, 15s))
            << second.output() << stderr_file.contents();
        wait(service->sendEvent(ServerMessage::show_popup("for the app's renderer")));
        ASSERT_TRUE(printed(first, "Showing popup: for the app's renderer\n")) << first.output();
        second.drain();
        by_hand = second.output();
        log = stderr_file.contents();
    }
    const std::string program = std::filesystem::canonical(SKYDECK_PROGRAM).string();
    EXPECT_EQ(count(log, "refused the renderer"), 1u) << log;
    EXPECT_NE(log.find("refused the renderer of process " + std::to_string(second_pid) + " (" + program +
                       "): the renderer of process " + std::to_string(first.pid()) + " (" + program +
                       ") is connected\n"),
              std::string::npos)
        << log;
    EXPECT_NE(by_hand.find("Successfully connected to UI socket.\n"), std::string::npos) << by_hand;
    EXPECT_EQ(by_hand.find("Got message"), std::string::npos) << by_hand;
    EXPECT_EQ(count(by_hand, "Attempting to connect to UI socket..."), 1u) << by_hand;
    const std::vector<ClientMessage> expected = {ClientMessage::of(ClientMessage::Kind::Connected),
                                                 ClientMessage::of(ClientMessage::Kind::Pong)};
    EXPECT_EQ(received, expected) << "the app heard of the refused renderer";
    ASSERT_NO_FATAL_FAILURE(exit_renderer(first));
}

}  // namespace
#endif

#ifdef _WIN32
namespace {

// A global hotkey typed on the X display reaches it through Wine and its low-level keyboard hook,
// while its window is full screen: the hotkey's line, and no key of it in the output.
TEST_F(RendererAgainstTheLibrary, AGlobalHotkeyFromTheKeyboardPrintsItsLine) {
    Renderer renderer(env.root());
    ASSERT_NO_FATAL_FAILURE(connect_and_ping(renderer));
    ASSERT_TRUE(printed(renderer, "Setting borderless", 30s)) << renderer.output();
    ASSERT_TRUE(testsupport::start_unix_program(L"/usr/bin/xdotool key super+e"));
    EXPECT_TRUE(printed(renderer, "Hotkey: Back to AR space\n", 15s)) << renderer.output();
    ASSERT_NO_FATAL_FAILURE(exit_renderer(renderer));
    for (const char* word : {"KeyE", "SuperLeft", "MetaLeft", "Unknown key"})
        EXPECT_EQ(renderer.output().find(word), std::string::npos) << word;
}

// Ctrl+C on its console ends it as Exit does: status 0, the stop named once, the link closed.
TEST_F(RendererAgainstTheLibrary, CtrlCOnItsConsoleEndsItAsExitDoes) {
    Renderer renderer(env.root());
    ASSERT_NO_FATAL_FAILURE(connect_and_ping(renderer));
    const std::size_t before = received.size();
    ASSERT_TRUE(renderer.console_event(CTRL_C_EVENT));
    ASSERT_TRUE(until(
        renderer, [&] { return renderer.status().has_value(); }, 30s))
        << renderer.output();
    EXPECT_EQ(renderer.status(), 0) << renderer.output();
    EXPECT_EQ(count(renderer.output(), "stopping on signal "), 1u) << renderer.output();
    EXPECT_NE(renderer.output().find("stopping on signal " + std::to_string(CTRL_C_EVENT + 1) + "\n"),
              std::string::npos)
        << renderer.output();
    ASSERT_TRUE(until(renderer, [&] { return received.size() > before; }));
    EXPECT_EQ(received[before], ClientMessage::of(ClientMessage::Kind::Disconnected));
}

// Pixels brighter than mid-grey inside the rectangle.
int bright(const testsupport::RootShot& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const testsupport::Rgb c = shot.at(x, y);
            if (c.r + c.g + c.b > 3 * 128) ++n;
        }
    return n;
}

// Its borderless window covers the monitor it was started for, and Direct3D 12, asked for, is
// served by Vulkan with a line that says so.
TEST_F(RendererAgainstTheLibrary, OpensFullScreenOnItsMonitorAndServesDirect3D12ByVulkan) {
    const auto monitors = common_qov::all_monitors();
    ASSERT_EQ(monitors.size(), 1u);
    Renderer renderer(env.root(), "false");
    ASSERT_NO_FATAL_FAILURE(connect_and_ping(renderer));
    EXPECT_TRUE(printed(renderer, "Backends: DX12 (DX12 is not available on this platform: using VULKAN)\n"))
        << renderer.output();
    EXPECT_TRUE(printed(renderer, "Setting borderless (frame: 15, pipelines ready: true)", 30s))
        << renderer.output();
    RECT rect{};
    EXPECT_TRUE(covers(renderer, monitors[0], rect))
        << rect.left << "," << rect.top << " " << rect.right - rect.left << "x" << rect.bottom - rect.top
        << "\n"
        << renderer.output();

    // What a person sees: a popup's text 50 px from the lower left corner of the window while it
    // is shown. Wine lists no glasses, so the start's own popup says so first, for two seconds.
    const std::filesystem::path file = env.root() / "shot.ppm";
    const int x0 = rect.left + 40, y0 = rect.bottom - 120, x1 = rect.left + 600, y1 = rect.bottom - 30;
    testsupport::RootShot shot;
    EXPECT_TRUE(until(
        renderer,
        [&] {
            shot = testsupport::take_root_shot(file);
            return !shot.empty() && bright(shot, x0, y0, x1, y1) == 0;
        },
        30s))
        << "the start's popup goes";
    ASSERT_FALSE(shot.empty());
    wait(service->sendEvent(ServerMessage::show_popup("Under Wine")));
    ASSERT_TRUE(printed(renderer, "Showing popup: Under Wine\n")) << renderer.output();
    EXPECT_TRUE(until(
        renderer,
        [&] {
            shot = testsupport::take_root_shot(file);
            return bright(shot, x0, y0, x1, y1) > 50;
        },
        30s))
        << "the popup's text is drawn";
    ASSERT_NO_FATAL_FAILURE(exit_renderer(renderer));
}

}  // namespace
#endif
