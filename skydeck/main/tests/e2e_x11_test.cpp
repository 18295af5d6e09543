// The renderer on a real display (Xvfb) with a test UI server: it connects, answers Ping,
// shows a popup for two seconds, moves the pointer into its window and ends on Exit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/local_socket.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "program.hpp"
#include "skydeck/testing/renderer_on_x.hpp"
#include "testsupport/root_shot.hpp"
#include "testsupport/x_server.hpp"

namespace {

using skydeck::testing::accept_renderer;
using skydeck::testing::read_text;
using skydeck::testing::RendererProgram;
using namespace std::chrono_literals;

// The screen as a binary PPM taken with `import`.
struct Shot : testsupport::RootShot {
    // Pixels brighter than mid-grey inside the rectangle.
    int bright(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x) {
                auto i = static_cast<std::size_t>(y * width + x) * 3;
                if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 3 * 128) ++n;
            }
        return n;
    }
};

Shot take_shot(const testsupport::XServer& x, const std::filesystem::path& file) {
    return Shot{testsupport::take_root_shot(x, file)};
}

void send(base::LocalSocketStream& s, std::string_view text) {
    ASSERT_TRUE(s.write_all(text));
}

// Polls `done` for up to a minute (a slow machine draws fewer frames, and popups count frame time).
template <class F>
bool eventually(F&& done) {
    for (int i = 0; i < 600; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

using RendererOnXvfb = skydeck::testing::RendererOnX;

TEST_F(RendererOnXvfb, ConnectsShowsAPopupMovesThePointerAndEndsOnExit) {
    ASSERT_NO_FATAL_FAILURE(listen());
    RendererProgram p = start(for_the_monitor(), {"--gpu-preference", "high"});

    auto server = accept_renderer(*listener);
    ASSERT_TRUE(server) << p.read_until("never");
    send(*server, R"("Ping")");
    std::array<char, 64> buffer{};
    auto got = server->read(std::span<char>(buffer));
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer.data(), *got), R"("Pong")");

    // Full screen on the glasses' monitor by now (15 frames after set-up, well before 2 s).
    ASSERT_NE(
        p.read_until("Setting borderless").find("Setting borderless (frame: 15, pipelines ready: true)"),
        std::string::npos);
    std::this_thread::sleep_for(300ms);
    Shot before = take_shot(x, env.root() / "before.ppm");
    ASSERT_GT(before.width, 0);
    // The popup's text stands 50 px from the left and bottom edges.
    const int x0 = 40, y0 = before.height - 120, x1 = 600, y1 = before.height - 30;
    EXPECT_EQ(before.bright(x0, y0, x1, y1), 0);

    send(*server, R"({"ShowPopup":"Hello from the UI app"})");
    p.read_until("Showing popup: Hello from the UI app\n");
    auto shown = [&] { return take_shot(x, env.root() / "during.ppm").bright(x0, y0, x1, y1) > 50; };
    EXPECT_TRUE(eventually(shown)) << "the popup's text is drawn";
    EXPECT_TRUE(eventually([&] { return !shown(); })) << "and gone after its two seconds";

    send(*server, R"("MoveMouseToArSpace")");
    p.read_until("Got message: MoveMouseToArSpace\n");
    std::string location;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(20ms);
        x.run("xdotool getmouselocation --shell > " + (env.root() / "mouse.txt").string());
        location = read_text(env.root() / "mouse.txt");
        if (location.rfind("X=960\nY=540\n", 0) == 0) break;
    }
    EXPECT_EQ(location.rfind("X=960\nY=540\n", 0), 0u) << location;

    send(*server, R"("Exit")");
    EXPECT_EQ(p.wait(), 0);
    const std::string& out = p.read_until("never");
    for (const char* line :
         {"Found Selected Monitor\n", "Pipelines is ready\n", "Successfully connected to UI socket.\n",
          "Got message: MoveMouseToArSpace\n", "Got message: Exit\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
}

struct RendererOnThreeMonitors : skydeck::testing::RendererOnX {
    RendererOnThreeMonitors() : RendererOnX({.kind = testsupport::XServer::Kind::XorgDummy}) {}
};

TEST_F(RendererOnThreeMonitors, OpensOnTheGlassesMonitorAndGoesBorderlessFullScreenThere) {
    ASSERT_EQ(
        x.run("xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0"
              " && xrandr --addmode DUMMY2 1920x1080 && xrandr --output DUMMY2 --mode 1920x1080 --right-of "
              "DUMMY1"),
        0);
    std::optional<records::RenderingWindow> glasses;
    for (int i = 0; i < 100 && !glasses; ++i) {
        for (const auto& m : common_qov::all_monitors())
            if (m.x == 1920 && m.y == 0) glasses = m;
        if (!glasses) std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(glasses);

    ASSERT_NO_FATAL_FAILURE(listen());
    records::CliArgs cli;
    cli.monitor = glasses;
    RendererProgram p = start(cli);
    auto server = accept_renderer(*listener);
    ASSERT_TRUE(server) << p.read_until("never");

    const std::string& out = p.read_until("Setting borderless");
    auto found = out.find("Found Selected Monitor");
    ASSERT_NE(found, std::string::npos) << out;
    EXPECT_EQ(out.find("Found Selected Monitor", found + 1), std::string::npos)
        << "only the glasses' monitor";
    EXPECT_NE(out.find("Setting borderless (frame: 15, pipelines ready: true)"), std::string::npos) << out;

    std::string geometry;
    for (int i = 0; i < 100; ++i) {
        x.run("xdotool search --name 'NuvikXR ArSpace' getwindowgeometry --shell > " +
              (env.root() / "geometry.txt").string());
        geometry = read_text(env.root() / "geometry.txt");
        if (geometry.find("X=1920\nY=0\nWIDTH=1920\nHEIGHT=1080") != std::string::npos) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(geometry.find("X=1920\nY=0\nWIDTH=1920\nHEIGHT=1080"), std::string::npos) << geometry;

    // A popup lands in the lower left corner of the glasses' monitor.
    send(*server, R"({"ShowPopup":"On the glasses"})");
    p.read_until("Showing popup: On the glasses\n");
    Shot shot;
    EXPECT_TRUE(eventually([&] {
        shot = take_shot(x, env.root() / "three.ppm");
        return shot.width >= 5760 &&
               shot.bright(1920 + 40, shot.height - 120, 1920 + 600, shot.height - 30) > 50;
    }));
    EXPECT_EQ(shot.bright(40, shot.height - 120, 600, shot.height - 30), 0) << "nothing on the first monitor";

    send(*server, R"("Exit")");
    EXPECT_EQ(p.wait(), 0);
}

}  // namespace
