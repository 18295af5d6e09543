// The renderer on a 4K Xvfb screen under popups from its UI app that fill the screen with small
// letters: it keeps drawing and answering.
#include <gtest/gtest.h>

#include "popup_flood.hpp"
#include "skydeck/testing/renderer_on_x.hpp"
#include "testsupport/root_shot.hpp"

namespace {

using namespace skydeck::testing;
using namespace std::chrono_literals;

struct RendererOn4k : RendererOnX {
    RendererOn4k() : RendererOnX({.width = 3840, .height = 2160}) {}
};

// Brighter than mid-grey.
int bright(const testsupport::RootShot& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            testsupport::Rgb c = shot.at(x, y);
            if (c.r + c.g + c.b > 3 * 128) ++n;
        }
    return n;
}

TEST_F(RendererOn4k, KeepsDrawingAndAnsweringUnderPopupsThatFillTheScreen) {
    ASSERT_NO_FATAL_FAILURE(listen());
    RendererProgram p = start(for_the_monitor());
    auto server = accept_renderer(*listener);
    ASSERT_TRUE(server) << p.read_until("never");
    p.read_until("Pipelines is ready\n");

    // Eight of them 50 ms apart, as a busy app sends them, each with more glyphs than a draw list
    // holds: what fits of the newest is drawn from its first line on the screen.
    const PopupFlood flood{"small letters", 8, text_block(120, 800, 'i'), 50ms};
    ASSERT_TRUE(flood_then_ping(*server, p, flood)) << "the renderer's last words:\n" << last_words(p);
    auto top_lines = [&] {
        testsupport::RootShot shot = testsupport::take_root_shot(x, env.root() / "flood.ppm");
        return bright(shot, 300, 0, 1000, 40);
    };
    EXPECT_GT(top_lines(), 1000);
    // And it goes on drawing: the popups go after their two seconds.
    bool gone = false;
    for (int i = 0; i < 600 && !gone; ++i) {
        gone = top_lines() == 0;
        if (!gone) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(gone);

    ASSERT_TRUE(server->write_all(R"("Exit")"));
    EXPECT_EQ(p.wait(), 0);
}

}  // namespace
