// Monitor ids from the library are the renderer's under a real X server.
#include <gtest/gtest.h>

#include "common_qov/common_monitor_handler.hpp"
#include "real_lib.hpp"
#include "testsupport/x_server.hpp"

namespace {

using namespace nuvikcore_test;

TEST_F(RealLib, MonitorIdsAreTheRenderersUnderX11) {
    testsupport::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    auto expected = common_qov::all_monitors();
    ASSERT_FALSE(expected.empty());
    auto windows = wait(common_monitor_handler::getRenderingWindows(api()));
    ASSERT_EQ(windows.size(), expected.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i].id, expected[i].id);
        EXPECT_EQ(windows[i].name, expected[i].name);
        EXPECT_EQ(windows[i].width, expected[i].width);
        EXPECT_EQ(windows[i].window_type.kind, RenderingWindowType::Kind::Display);
    }
    // Stable across calls.
    EXPECT_EQ(wait(common_monitor_handler::getRenderingWindows(api())), windows);
}

}  // namespace
