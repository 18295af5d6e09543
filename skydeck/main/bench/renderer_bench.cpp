// The running renderer measured from outside, on private X servers with lavapipe.
//
// Sample to presented frame: remote glasses on loopback stream orientation records at 1 kHz, each
// stamped by its yaw (record i turns by i / 100000 rad), and the renderer's frame trace
// (SKYDECK_FRAME_TRACE) gives, for every presented frame, when it read its camera, when its
// present returned and the rotation it drew with. The rotation names the sample the frame shows;
// how long that sample had been sent when the frame read its camera is what a pose waits
// beyond the frame's own drawing and presenting.
//
// Peak RSS with four live 1080p screens: four 1920 x 1080 monitors of Xorg's dummy driver, three
// of them repainted all over 60 times a second, all four shown as screens; the renderer's peak
// resident size (VmHWM) after 8 seconds.
//
// SKYDECK_BENCH_PROGRAM names another renderer build to measure the same way.
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common_qov/common_monitor_handler.hpp"
#include "jsonio/jsonio.hpp"
#include "records/cli_args.hpp"
#include "skydeck/testing/renderer_program.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Another build to measure, else this build's.
std::string program() {
    const char* other = std::getenv("SKYDECK_BENCH_PROGRAM");
    return other ? other : "";
}
using skydeck::testing::RendererProgram;

std::int64_t ns(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// A loopback listener for the remote glasses.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr double kYawPerSample = 1e-5;  // radians; 100000 samples before a whole radian

void BM_SampleToPresentedFrame(benchmark::State& state) {
    testsupport::TempEnv env;
    // As a desktop's server with more clients than the renderer: its frames' large requests stay
    // in the server's heap instead of being mapped afresh for each (see the render bench).
    testsupport::XServer x({.heap_request_buffers = true});
    Listener listener;
    if (!x.ok() || listener.port == 0) {
        state.SkipWithError("no X server or no loopback socket");
        return;
    }
    ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    const auto trace = env.root() / "frames.txt";
    ::setenv("SKYDECK_FRAME_TRACE", trace.c_str(), 1);
    const std::string json = R"({"ar_device":{"Remote":"127.0.0.1:)" + std::to_string(listener.port) +
                             R"("},"initial_rendering_monitors":[],"immersive_assets":[]})";
    RendererProgram renderer({"--json", json, "--use-vulkan", "true"}, env.root(),
                             RendererProgram::Headless::No, program());
    ::unsetenv("SKYDECK_FRAME_TRACE");
    const int client = ::accept(listener.fd, nullptr, nullptr);
    if (client < 0) {
        state.SkipWithError("the renderer did not connect");
        return;
    }
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    renderer.read_until("Pipelines is ready", 60s);

    std::vector<std::int64_t> sent;  // by sample number
    for (auto _ : state) {
        // Samples at 1 kHz for 6 s, each stamped with its sending time.
        const auto start = Clock::now();
        for (std::size_t i = 0; i < 6000; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
            const float half = static_cast<float>(kYawPerSample * static_cast<double>(i) / 2.0);
            const float q[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
            sent.push_back(ns(Clock::now()));
            if (::send(client, q, sizeof q, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof q)) break;
        }
    }
    std::this_thread::sleep_for(200ms);
    ::close(client);

    // The frames that showed a sample: its number from the yaw drawn. Of each, where its time
    // went: the sample's age when the camera was read, the drawing up to the submit, the present.
    std::vector<double> wait_ms, own_ms, total_ms, draw_ms, present_ms;
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long long read = 0, shown = 0, begun = 0, written = 0, submitted = 0;
        float qx, qy, qz, qw;
        if (!(fields >> read >> shown >> qx >> qy >> qz >> qw >> begun >> written >> submitted)) continue;
        const double yaw = std::atan2(2.0 * (qx * qz + qw * qy), 1.0 - 2.0 * (qx * qx + qy * qy));
        const long long n = std::llround(yaw / kYawPerSample);
        if (n <= 0 || n >= static_cast<long long>(sent.size())) continue;
        const auto sample = sent[static_cast<std::size_t>(n)];
        if (sample > read) continue;  // a later sample's twin: not this run's
        // Frames drawn after the last sample (for another change) show how long ago it stopped.
        if (read > sent.back() + 1'000'000) continue;
        wait_ms.push_back(static_cast<double>(read - sample) / 1e6);
        own_ms.push_back(static_cast<double>(shown - read) / 1e6);
        total_ms.push_back(static_cast<double>(shown - sample) / 1e6);
        draw_ms.push_back(static_cast<double>(submitted - read) / 1e6);
        present_ms.push_back(static_cast<double>(shown - submitted) / 1e6);
    }
    state.counters["frames"] = static_cast<double>(wait_ms.size());
    state.counters["own_draw_present_ms_p50"] = percentile(own_ms, 0.5);
    state.counters["sample_to_present_ms_p50"] = percentile(total_ms, 0.5);
    state.counters["sample_age_at_camera_ms_p50"] = percentile(wait_ms, 0.5);
    state.counters["sample_age_at_camera_ms_p95"] = percentile(wait_ms, 0.95);
    state.counters["sample_age_at_camera_ms_max"] = percentile(wait_ms, 1.0);
    state.counters["own_draw_present_ms_p95"] = percentile(own_ms, 0.95);
    state.counters["sample_to_present_ms_p95"] = percentile(total_ms, 0.95);
    state.counters["sample_to_present_ms_max"] = percentile(total_ms, 1.0);
    // The tail: the frames past the 95th percentile of sample to present, and what took their time.
    const double tail_from = percentile(total_ms, 0.95);
    std::vector<double> tail_wait, tail_draw, tail_present;
    for (std::size_t i = 0; i < total_ms.size(); ++i)
        if (total_ms[i] >= tail_from) {
            tail_wait.push_back(wait_ms[i]);
            tail_draw.push_back(draw_ms[i]);
            tail_present.push_back(present_ms[i]);
        }
    state.counters["tail_sample_age_ms_p50"] = percentile(tail_wait, 0.5);
    state.counters["tail_draw_ms_p50"] = percentile(tail_draw, 0.5);
    state.counters["tail_present_ms_p50"] = percentile(tail_present, 0.5);
    if (!total_ms.empty()) {
        const auto worst =
            static_cast<std::size_t>(std::max_element(total_ms.begin(), total_ms.end()) - total_ms.begin());
        state.counters["worst_sample_age_ms"] = wait_ms[worst];
        state.counters["worst_draw_ms"] = draw_ms[worst];
        state.counters["worst_present_ms"] = present_ms[worst];
        state.counters["worst_frame_number"] =
            static_cast<double>(worst);  // among the frames that showed a sample
    }
    // The frames whose sample was at most 2 ms old when they read the camera.
    state.counters["within_2ms_share"] =
        wait_ms.empty() ? 0.0
                        : static_cast<double>(std::count_if(wait_ms.begin(), wait_ms.end(),
                                                            [](double w) { return w <= 2.0; })) /
                              static_cast<double>(wait_ms.size());
    if (wait_ms.empty()) state.SkipWithError("no frame showed a sample");
}
BENCHMARK(BM_SampleToPresentedFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The kB after `key` in /proc/<pid>/status.
long status_kb(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

void BM_PeakRssFourLiveScreens(benchmark::State& state) {
    testsupport::TempEnv env;
    testsupport::XServer x({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!x.ok()) {
        state.SkipWithError("Xorg with the dummy driver cannot run here");
        return;
    }
    const char* outputs[][2] = {
        {"DUMMY0", "0x0"}, {"DUMMY1", "1920x0"}, {"DUMMY2", "0x1080"}, {"DUMMY3", "1920x1080"}};
    for (const auto& [output, at] : outputs) {
        x.run(std::string("xrandr --addmode ") + output + " 1920x1080 >/dev/null 2>&1");
        x.run(std::string("xrandr --output ") + output + " --mode 1920x1080 --pos " + at +
              " >/dev/null 2>&1");
    }
    auto monitors = common_qov::all_monitors();
    if (monitors.size() != 4) {
        state.SkipWithError("not four monitors");
        return;
    }
    ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    records::CliArgs cli;
    cli.initial_rendering_monitors = monitors;
    RendererProgram renderer({"--json", jsonio::to_json(cli), "--use-vulkan", "true"}, env.root(),
                             RendererProgram::Headless::No, program());
    renderer.read_until("Pipelines is ready", 60s);

    // Three of the monitors repainted all over, 60 times a second; the renderer's own one shows
    // itself.
    std::atomic<bool> painting{true};
    std::thread painter([&] {
        Display* display = XOpenDisplay(x.display().c_str());
        if (display == nullptr) return;
        const Window root = DefaultRootWindow(display);
        GC gc = XCreateGC(display, root, 0, nullptr);
        XSetSubwindowMode(display, gc, IncludeInferiors);
        unsigned long colour = 0x204060;
        while (painting) {
            colour ^= 0x00ffffff;
            XSetForeground(display, gc, colour);
            XFillRectangle(display, root, gc, 1920, 0, 1920, 2160);
            XFillRectangle(display, root, gc, 0, 1080, 1920, 1080);
            XSync(display, False);
            std::this_thread::sleep_for(16ms);
        }
        XFreeGC(display, gc);
        XCloseDisplay(display);
    });
    for (auto _ : state) std::this_thread::sleep_for(8s);
    painting = false;
    painter.join();
    const std::string out = renderer.output();
    state.counters["screens_started"] =
        static_cast<double>(std::count_if(monitors.begin(), monitors.end(), [&](const auto& m) {
            return out.find("Started screen capture for monitor: " + m.friendly_name) != std::string::npos;
        }));
    state.counters["peak_rss_mb"] = static_cast<double>(status_kb(renderer.pid(), "VmHWM:")) / 1024.0;
    state.counters["rss_mb"] = static_cast<double>(status_kb(renderer.pid(), "VmRSS:")) / 1024.0;
}
BENCHMARK(BM_PeakRssFourLiveScreens)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
