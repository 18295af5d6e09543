// The real library's socket server, driven through the app's bridge, against the real renderer
// program started as the UI app starts it, in a temporary runtime folder: headless on Linux; under
// Wine on a display (Xvfb), where it opens its window on the monitor that its arguments name.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "renderer_against_library.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/temp_env.hpp"
#ifdef _WIN32
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "skydeck/testing/scripted_scene.hpp"
#include "testsupport/artefact.hpp"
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

// Ctrl+C on its console.
TEST_F(RendererAgainstTheLibrary, CtrlCOnItsConsoleEndsItAsExitDoes) {
    expect_stopped_as_exit([](Renderer& renderer) { return renderer.console_event(CTRL_C_EVENT); },
                           CTRL_C_EVENT + 1);
}

// Windows ends a closed console's process as soon as its handler returns.
TEST_F(RendererAgainstTheLibrary, ClosingItsConsoleEndsItAsExitDoes) {
    expect_stopped_as_exit([](Renderer& renderer) { return renderer.close_console(); }, CTRL_CLOSE_EVENT + 1);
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

namespace pattern = skydeck::testing::scripted_scene;

bool close_to(testsupport::Rgb got, pattern::Colour want) {
    return std::abs(got.r - want.r) <= 40 && std::abs(got.g - want.g) <= 40 && std::abs(got.b - want.b) <= 40;
}

bool of_the_pattern(testsupport::Rgb c) {
    return std::any_of(pattern::kPalette.begin(), pattern::kPalette.end(),
                       [&](pattern::Colour want) { return close_to(c, want); });
}

std::string text(testsupport::Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Pixels as white as text inside the rectangle.
int white(const testsupport::RootShot& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const testsupport::Rgb c = shot.at(x, y);
            if (c.r > 200 && c.g > 200 && c.b > 200) ++n;
        }
    return n;
}

// The loading screen's "Loading..." in the middle of the window.
bool shows_loading_text(const testsupport::RootShot& shot, const RECT& window) {
    const int cx = (window.left + window.right) / 2, cy = (window.top + window.bottom) / 2;
    return white(shot, cx - 120, cy - 24, cx + 120, cy + 24) > 20;
}

// The pixel of the window that shows the point (sx, sy) of the screen (-0.5 ... 0.5 across it, y
// down): the screen of a 16:9 monitor is 6 x 3.375 units at the origin, the camera 5 units before
// it with a vertical field of view of 45 degrees.
POINT screen_point(const RECT& window, double sx, double sy) {
    const double ww = window.right - window.left, wh = window.bottom - window.top;
    const double half_h = 5.0 * std::tan(22.5 * 3.14159265358979 / 180.0), half_w = half_h * ww / wh;
    const double ndc_x = sx * 6.0 / half_w, ndc_y = -sy * 3.375 / half_h;
    return {window.left + static_cast<LONG>((ndc_x + 1.0) / 2.0 * ww),
            window.top + static_cast<LONG>((1.0 - ndc_y) / 2.0 * wh)};
}

struct ScreenSpot {
    const char* where;
    double sx, sy;
};
// Each quadrant's middle, as pattern::Quadrant counts them.
constexpr ScreenSpot kQuadrantMiddles[] = {{"top left", -0.25, -0.25},
                                           {"top right", 0.25, -0.25},
                                           {"bottom right", 0.25, 0.25},
                                           {"bottom left", -0.25, 0.25}};
// Just outside the screen, on each side.
constexpr ScreenSpot kAround[] = {
    {"left of", -0.6, 0.0}, {"right of", 0.6, 0.0}, {"above", 0.0, -0.6}, {"below", 0.0, 0.6}};

// The frame of the pattern (counted modulo 4) that the screen shows: every quadrant's middle in
// that frame's colour. None where no frame fits: a grey screen, one drawn elsewhere or mirrored,
// or a shot taken across two frames.
std::optional<std::uint64_t> frame_shown(const testsupport::RootShot& shot, const RECT& window) {
    for (std::uint64_t frame = 0; frame < 4; ++frame) {
        bool all = true;
        for (int q = 0; q < 4; ++q) {
            const POINT p = screen_point(window, kQuadrantMiddles[q].sx, kQuadrantMiddles[q].sy);
            all = all &&
                  close_to(shot.at(p.x, p.y), pattern::colour_of(frame, static_cast<pattern::Quadrant>(q)));
        }
        if (all) return frame;
    }
    return std::nullopt;
}

std::string seen(const testsupport::RootShot& shot, const RECT& window) {
    std::string out = "window " + std::to_string(window.left) + "," + std::to_string(window.top) + " " +
                      std::to_string(window.right - window.left) + "x" +
                      std::to_string(window.bottom - window.top) + ":";
    auto add = [&](const ScreenSpot& spot) {
        const POINT p = screen_point(window, spot.sx, spot.sy);
        out += std::string(" ") + spot.where + " " + text(shot.at(p.x, p.y)) + ";";
    };
    for (const ScreenSpot& spot : kQuadrantMiddles) add(spot);
    for (const ScreenSpot& spot : kAround) add(spot);
    return out;
}

// The renderer's own start-up with a scripted capture in place of the capture library, which has
// nothing to capture with under Wine (skydeck_scripted_scene), started as the UI app starts it:
// for the display's monitor, with a screen of that monitor. First its loading screen,
// "Loading..." in the middle of its window, which stays while the test holds the pipelines back;
// then, once they count as ready, the loading screen goes, the window covers the monitor and the
// screen shows the captured frames where it stands, the right way round, and the next frames as
// they come.
TEST_F(RendererAgainstTheLibrary, ShowsItsLoadingScreenThenTheSceneWithCapturedFramesOnItsScreen) {
    const auto monitors = common_qov::all_monitors();
    ASSERT_EQ(monitors.size(), 1u);
    const std::filesystem::path hold = env.root() / pattern::kHoldLoadingFile;
    std::ofstream(hold) << "held\n";
    ASSERT_TRUE(std::filesystem::exists(hold));
    Renderer renderer(env.root(), SKYDECK_SCRIPTED_SCENE_PROGRAM, started_for_the_first_monitor(true));
    ASSERT_NO_FATAL_FAILURE(connect_and_ping(renderer));
    ASSERT_TRUE(printed(renderer, "Started screen capture for monitor: ", 30s)) << renderer.output();

    const std::filesystem::path file = env.root() / "shot.ppm";
    RECT rect{};
    auto window_rect = [&] {
        HWND window = FindWindowW(nullptr, L"NuvikXR ArSpace");
        return window != nullptr && GetWindowRect(window, &rect) && rect.right > rect.left &&
               rect.bottom > rect.top;
    };
    testsupport::RootShot shot;
    const bool loading = until(
        renderer,
        [&] {
            if (!window_rect()) return false;
            shot = testsupport::take_root_shot(file);
            return !shot.empty() && shows_loading_text(shot, rect);
        },
        60s);
    testsupport::keep_artefact(file, "skydeck_scripted_loading.ppm");
    EXPECT_TRUE(loading) << "no \"Loading...\" in the window; " << seen(shot, rect) << "\n"
                         << renderer.output();
    EXPECT_EQ(renderer.output().find("Pipelines is ready"), std::string::npos) << renderer.output();
    EXPECT_EQ(renderer.output().find("Setting borderless"), std::string::npos) << renderer.output();

    std::filesystem::remove(hold);
    ASSERT_TRUE(printed(renderer, "Pipelines is ready\n", 30s)) << renderer.output();
    ASSERT_TRUE(printed(renderer, "Setting borderless (frame: ", 30s)) << renderer.output();
    const bool covers = until(
        renderer,
        [&] {
            return window_rect() && rect.left == monitors[0].x && rect.top == monitors[0].y &&
                   rect.right - rect.left == static_cast<LONG>(monitors[0].width) &&
                   rect.bottom - rect.top == static_cast<LONG>(monitors[0].height);
        },
        30s);
    ASSERT_TRUE(covers) << rect.left << "," << rect.top << " " << rect.right - rect.left << "x"
                        << rect.bottom - rect.top << "\n"
                        << renderer.output();

    // The scene: the loading screen gone, the screen in the pattern's colours and nothing of them
    // around it.
    std::optional<std::uint64_t> first;
    const bool scene = until(
        renderer,
        [&] {
            shot = testsupport::take_root_shot(file);
            first = frame_shown(shot, rect);
            return first && !shows_loading_text(shot, rect);
        },
        60s);
    testsupport::keep_artefact(file, "skydeck_scripted_scene.ppm");
    ASSERT_TRUE(scene) << seen(shot, rect) << "\n" << renderer.output();
    for (const ScreenSpot& spot : kAround) {
        const POINT p = screen_point(rect, spot.sx, spot.sy);
        EXPECT_FALSE(of_the_pattern(shot.at(p.x, p.y))) << spot.where << " the screen; " << seen(shot, rect);
    }

    // Later frames reach it.
    std::optional<std::uint64_t> later;
    EXPECT_TRUE(until(
        renderer,
        [&] {
            shot = testsupport::take_root_shot(file);
            later = frame_shown(shot, rect);
            return later && *later != *first;
        },
        60s))
        << "still frame " << *first << "; " << seen(shot, rect);
    ASSERT_NO_FATAL_FAILURE(exit_renderer(renderer));
}

}  // namespace
#endif
