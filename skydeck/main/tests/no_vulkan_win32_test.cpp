// The built renderer on a Windows machine without Vulkan: this test's environment turns Wine's
// vulkan-1.dll off (WINEDLLOVERRIDES=vulkan-1=d), for this process and the renderer it starts.
// The renderer starts all the same, says why it draws nothing, serves the UI app and ends on Exit
// with status 0, as where no desktop back end can start.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "base/local_socket.hpp"
#include "skydeck/testing/renderer_program.hpp"
#include "skydeck/testing/ui_app_socket.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace std::chrono_literals;

TEST(NoVulkan, TheRendererStartsSaysWhyItDrawsNothingAndEndsOnExitWithStatusZero) {
    testsupport::TempEnv env;
    std::optional<base::LocalSocketListener> listener;
    ASSERT_NO_FATAL_FAILURE(skydeck::testing::listen_as_ui_app(listener));
    skydeck::testing::RendererProgram renderer(
        {"--json", skydeck::testing::kStartedByUi, "--use-vulkan", "true"}, env.root());
    ASSERT_TRUE(renderer.started()) << GetLastError();

    const std::string said = "No Vulkan renderer (vulkan-1.dll could not be loaded, error 126";
    const std::string& out = renderer.read_until("\nWindow shell: headless, renderer: null\n");
    EXPECT_NE(out.find(said), std::string::npos) << out;
    EXPECT_NE(out.find("): running headless\nWindow shell: headless, renderer: null\n"), std::string::npos)
        << out;

    auto server = skydeck::testing::accept_renderer(*listener);
    ASSERT_TRUE(server) << renderer.output();
    ASSERT_TRUE(server->write_all(R"("Ping")"));
    std::array<char, 64> buffer{};
    std::string got;
    for (int tries = 0; got.size() < 6 && tries < 3000; ++tries) {
        auto n = server->read(std::span<char>(buffer));
        if (n) {
            got.append(buffer.data(), *n);
        } else if (n.error().kind == base::SocketErrorKind::WouldBlock) {
            std::this_thread::sleep_for(10ms);
        } else {
            break;
        }
    }
    EXPECT_EQ(got, R"("Pong")");
    ASSERT_TRUE(server->write_all(R"("Exit")"));
    EXPECT_EQ(renderer.wait(), 0) << renderer.output();
    EXPECT_NE(renderer.read_until("Got message: Exit\n").find("Got message: Exit\n"), std::string::npos)
        << renderer.output();
}

}  // namespace
