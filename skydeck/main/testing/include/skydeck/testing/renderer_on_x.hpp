#pragma once
// The fixture of the renderer's end-to-end tests: temporary user folders, a private X server,
// the UI app's socket when a test plays the UI app, and the built renderer started as the UI app
// starts it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/local_socket.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "jsonio/jsonio.hpp"
#include "records/cli_args.hpp"
#include "skydeck/testing/renderer_program.hpp"
#include "skydeck/testing/ui_app_socket.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

namespace skydeck::testing {

class RendererOnX : public ::testing::Test {
  protected:
    explicit RendererOnX(testsupport::XServer::Options options = {}) : kind_(options.kind), x(options) {}

    // Xvfb must start, and shows one monitor. Xorg with the dummy driver may be missing from a
    // machine (its tests are skipped there), and its tests make their monitors themselves.
    void SetUp() override {
        if (kind_ != testsupport::XServer::Kind::Xvfb) {
            if (!x.ok()) GTEST_SKIP() << x.error();
            return;
        }
        ASSERT_TRUE(x.ok()) << x.error();
        monitors = common_qov::all_monitors();
        ASSERT_EQ(monitors.size(), 1u);
    }

    // Plays the UI app: its socket bound; call under ASSERT_NO_FATAL_FAILURE.
    void listen() { listen_as_ui_app(listener); }

    // The start-up arguments of a renderer that the UI app starts for the server's one monitor.
    records::CliArgs for_the_monitor() const {
        records::CliArgs cli;
        cli.monitor = monitors.at(0);
        return cli;
    }

    // The renderer with start-up arguments `cli` on the Vulkan back end, `more` after them, in
    // the temporary folder.
    RendererProgram start(const records::CliArgs& cli, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"--json", jsonio::to_json(cli), "--use-vulkan", "true"};
        args.insert(args.end(), more.begin(), more.end());
        return RendererProgram(std::move(args), env.root());
    }

  private:
    testsupport::XServer::Kind kind_;

  protected:
    testsupport::TempEnv env;  // before the server: both the server and the renderer see it
    testsupport::XServer x;
    std::vector<records::RenderingWindow> monitors;
    std::optional<base::LocalSocketListener> listener;
};

}  // namespace skydeck::testing
