// The built renderer without a display (it draws its texts all the same, into a frame nobody
// shows) under a flood of popups from its UI app: it keeps answering.
#include <gtest/gtest.h>

#include "popup_flood.hpp"
#include "skydeck/testing/renderer_program.hpp"
#include "skydeck/testing/ui_app_socket.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace skydeck::testing;
using namespace std::chrono_literals;

// As the fault was first seen: eight blocks of text 50 ms apart, or thousands of short popups;
// and a screen's worth of text many times over.
const PopupFlood kFloods[] = {
    {"EightLongBlocks", 8, text_block(60, 200), 50ms},
    {"ThousandsOfShortOnes", 2500, "Glasses connected"},
    {"ManyScreensFull", 60, text_block(120, 300)},
};

class HeadlessPopupFlood : public ::testing::TestWithParam<PopupFlood> {};

TEST_P(HeadlessPopupFlood, TheRendererKeepsAnswering) {
    testsupport::TempEnv env;
    std::optional<base::LocalSocketListener> listener;
    ASSERT_NO_FATAL_FAILURE(listen_as_ui_app(listener));
    RendererProgram p({"--json", kStartedByUi, "--use-vulkan", "true"}, env.root(),
                      RendererProgram::Headless::Yes);
    auto server = accept_renderer(*listener);
    ASSERT_TRUE(server) << p.read_until("never");

    ASSERT_TRUE(flood_then_ping(*server, p, GetParam())) << "the renderer's last words:\n" << last_words(p);
    ASSERT_TRUE(server->write_all(R"("Exit")"));
    EXPECT_EQ(p.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Popups, HeadlessPopupFlood, ::testing::ValuesIn(kFloods),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
