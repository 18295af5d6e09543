// The real renderer under Wine on two monitors side by side (Xorg with the dummy driver, laid out
// before the Wine prefix's first process: scripts/test.d/50-windows.sh), started by the real
// library's server as the UI app starts it: its borderless window opens on the monitor its
// arguments name, and both monitors are in its list.
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "renderer_against_library.hpp"
#include "testsupport/artefact.hpp"
#include "testsupport/root_shot.hpp"

namespace {

using namespace nuvikcore_test;

// The layout the stage sets: two 1920 x 1080 outputs, the second right of the first.
struct Bounds {
    std::int32_t x, y;
    std::uint32_t width, height;
};
constexpr Bounds kLayout[] = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};

// Of 100 pixels spread over a 200 x 200 square at the monitor's centre, those that are not black.
// Only the centre: the window that Wine gives the renderer's console lies in the first monitor's
// top left corner.
int drawn_at_centre(const testsupport::RootShot& shot, const records::RenderingWindow& monitor) {
    const int cx = monitor.x + static_cast<int>(monitor.width) / 2;
    const int cy = monitor.y + static_cast<int>(monitor.height) / 2;
    int n = 0;
    for (int y = cy - 100; y < cy + 100; y += 20)
        for (int x = cx - 100; x < cx + 100; x += 20) {
            const testsupport::Rgb c = shot.at(x, y);
            if (c.r > 0 || c.g > 0 || c.b > 0) ++n;
        }
    return n;
}

// The parameter: the index, in Windows's list, of the monitor the renderer is started for.
class OnTwoMonitors : public RendererAgainstTheLibrary, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(OnTwoMonitors, OpensBorderlessOnTheMonitorItsArgumentsName) {
    const std::vector<records::RenderingWindow> monitors = common_qov::all_monitors();
    ASSERT_EQ(monitors.size(), 2u) << "Wine sees the layout only if it is set before the prefix starts";
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(monitors[i].x, kLayout[i].x) << i;
        EXPECT_EQ(monitors[i].y, kLayout[i].y) << i;
        EXPECT_EQ(monitors[i].width, kLayout[i].width) << i;
        EXPECT_EQ(monitors[i].height, kLayout[i].height) << i;
    }
    const records::RenderingWindow& named = monitors[GetParam()];
    const records::RenderingWindow& other = monitors[1 - GetParam()];

    Renderer renderer(env.root(), started_for(named));
    ASSERT_NO_FATAL_FAILURE(connect_and_ping(renderer));
    ASSERT_TRUE(printed(renderer, "Setting borderless (frame: 15, pipelines ready: true)", 30s))
        << renderer.output();
    // Its window shell listed both monitors, and one was the monitor it was started for.
    const std::string& out = renderer.output();
    for (const auto& monitor : monitors)
        EXPECT_EQ(count(out, "Monitor: " + monitor.friendly_name + "\n"), 1u) << monitor.friendly_name << out;
    EXPECT_EQ(count(out, "Found Selected Monitor\n"), 1u) << out;

    RECT rect{};
    EXPECT_TRUE(covers(renderer, named, rect))
        << rect.left << "," << rect.top << " " << rect.right - rect.left << "x" << rect.bottom - rect.top
        << "\n"
        << renderer.output();

    // What a person sees: the scene on that monitor, and nothing on the other one.
    const std::filesystem::path file =
        testsupport::artefact("skydeck_wine_two_monitors_" + std::to_string(GetParam()) + ".ppm");
    testsupport::RootShot shot;
    EXPECT_TRUE(until(
        renderer,
        [&] {
            shot = testsupport::take_root_shot(file);
            return !shot.empty() && drawn_at_centre(shot, named) == 100 && drawn_at_centre(shot, other) == 0;
        },
        30s))
        << "drawn at the named monitor's centre: " << drawn_at_centre(shot, named)
        << " of 100, at the other's: " << drawn_at_centre(shot, other) << " (" << file.string() << ")";
    ASSERT_NO_FATAL_FAILURE(exit_renderer(renderer));
}

INSTANTIATE_TEST_SUITE_P(BothMonitors, OnTwoMonitors, ::testing::Values(std::size_t{1}, std::size_t{0}),
                         [](const auto& run) { return std::string(run.param == 0 ? "First" : "Second"); });

}  // namespace
