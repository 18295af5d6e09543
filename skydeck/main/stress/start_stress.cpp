// Many renderer starts in a row on a private Xvfb, as the UI app makes them: each with its link
// to a test UI server, the monitor's screen and its capture worker, the hook thread, and the
// pointer moving all the while (the hook sees input from the first moment). Each run is ended
// with SIGTERM, alternately as soon as its threads are up and once its pipelines are ready, and
// must end with status 0. A renderer that dies, hangs or ends otherwise is a failure; its output
// is shown. Not part of the test run: `build/stress/skydeck_start_stress [starts]` (100 by default);
// NV_SKYDECK names another renderer program to start.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/local_socket.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "jsonio/jsonio.hpp"
#include "records/cli_args.hpp"
#include "skydeck/testing/renderer_program.hpp"
#include "tapix/tapix.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

namespace {

using namespace std::chrono_literals;

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// One start; an empty text when it went well, else what went wrong and the run's output.
std::string one_start(const char* program, const std::string& json, const testsupport::TempEnv& env,
                      base::LocalSocketListener& listener, bool late) {
    using skydeck::testing::RendererProgram;
    RendererProgram renderer({"--json", json, "--use-vulkan", "true"}, env.root(),
                             RendererProgram::Headless::No, program);
    if (!renderer.started()) return "the renderer did not start";
    base::Result<base::LocalSocketStream, base::SocketError> server =
        base::make_unexpected(base::SocketError{});
    const char* ready = late ? "Pipelines is ready" : "Started screen capture";
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    std::string out;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!server) server = listener.accept();
        out = renderer.output();
        if (renderer.status()) return "it ended by itself before it was stopped:\n" + out;
        if (server && has(out, "Starting to listen for middle button clicks") && has(out, ready)) break;
        std::this_thread::sleep_for(20ms);
    }
    if (!server || !has(out, ready)) return "it did not get going in two minutes:\n" + out;
    kill(renderer.pid(), SIGTERM);
    const int status = renderer.wait(60s);
    out = renderer.output();
    if (status != 0)
        return "status " + std::to_string(status) + " after SIGTERM (-1: a signal or no end):\n" + out;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::atoi(argv[1]) : 100;
    const char* program = std::getenv("NV_SKYDECK") ? std::getenv("NV_SKYDECK") : "";
    testsupport::TempEnv env;
    testsupport::XServer x;
    if (!x.ok()) {
        std::fprintf(stderr, "no Xvfb: %s\n", x.error().c_str());
        return 2;
    }
    auto monitors = common_qov::all_monitors();
    if (monitors.size() != 1) {
        std::fprintf(stderr, "Xvfb shows %zu monitors\n", monitors.size());
        return 2;
    }
    records::CliArgs cli;
    cli.monitor = monitors[0];
    cli.initial_rendering_monitors = {monitors[0]};
    const std::string json = jsonio::to_json(cli);
    auto name = base::LocalSocketName::resolve("nuvikxr.sock");
    auto listener =
        name
            ? base::LocalSocketListener::bind(*name)
            : base::Result<base::LocalSocketListener, base::SocketError>(base::make_unexpected(name.error()));
    if (!listener || !listener->set_nonblocking(true)) {
        std::fprintf(stderr, "no UI socket to listen on\n");
        return 2;
    }

    // The pointer goes round in small circles on the renderer's monitor while it starts.
    std::atomic<bool> moving{true};
    std::thread mover([&] {
        for (int i = 0; moving.load(); ++i) {
            (void)tapix::simulate(tapix::MouseMove{900.0 + (i % 40) * 3.0, 500.0 + (i % 25) * 4.0});
            std::this_thread::sleep_for(5ms);
        }
    });

    int failed = 0;
    const auto began = std::chrono::steady_clock::now();
    for (int i = 1; i <= starts; ++i) {
        const std::string fault = one_start(program, json, env, *listener, i % 2 == 0);
        if (!fault.empty()) {
            ++failed;
            std::printf("start %d of %d failed: %s\n", i, starts, fault.c_str());
        }
        std::fflush(stdout);
    }
    moving.store(false);
    mover.join();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    std::printf("%d starts, %d failed, in %lld s\n", starts, failed, static_cast<long long>(seconds.count()));
    return failed == 0 ? 0 : 1;
}
