// skydeck_scripted_scene: the renderer's whole start-up (command line, GPU lines, desktop back
// ends, compose, frame loop) with the screens' capture source replaced by a scripted one, for
// tests on systems whose capture the renderer cannot use (Wine has no Windows.Graphics.Capture)
// or whose pictures a test cannot choose. See skydeck/testing/scripted_scene.hpp.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common_qov/monitor_system.hpp"
#include "engine/app.hpp"
#include "skydeck/main/startup.hpp"
#include "skydeck/main/stop_signals.hpp"
#include "skydeck/scene_plugins/scene_setup.hpp"
#include "skydeck/scene_plugins/screens/capture_worker.hpp"
#include "skydeck/scene_plugins/screens/video_renderer.hpp"
#include "skydeck/testing/scripted_scene.hpp"
#include "vidra/capturer.hpp"
#include "vidra/scripted.hpp"

namespace {

namespace pattern = skydeck::testing::scripted_scene;
using skydeck::screens::ScreenCapture;

// Every monitor of the platform's list, as the capture library lists monitors.
std::vector<vidra::CaptureTarget> monitor_targets() {
    std::vector<vidra::CaptureTarget> targets;
    for (const auto& m :
         common_qov::platform_monitor_system().monitors().value_or(std::vector<common_qov::MonitorInfo>{})) {
        vidra::CaptureTarget t;
        t.kind = vidra::TargetKind::Display;
        t.title = m.device_name;
        t.raw_handle = m.id;
        t.id = m.id;
        t.size = std::pair{m.width, m.height};
        t.position = std::pair{static_cast<std::uint32_t>(m.x), static_cast<std::uint32_t>(m.y)};
        targets.push_back(std::move(t));
    }
    return targets;
}

// The size a capture with `options` delivers, by the capture library's own rules; none when
// its target (none: the first monitor) is not listed.
std::optional<vidra::FrameSize> frame_size_of(const vidra::CaptureOptions& options) {
    for (const auto& t : monitor_targets()) {
        if (options.target && options.target->id != t.id) continue;
        if (!t.size) return std::nullopt;
        const auto [width, height] = *t.size;
        return vidra::output_frame_size_of(vidra::capture_area_of(options.crop_area, width, height),
                                           options.output_resolution);
    }
    return std::nullopt;
}

// Delivers the pattern's frames until the capture stops or its receiver goes.
void feed(base::Sender<vidra::CaptureFrame> frames, const std::shared_ptr<vidra::scripted::Counts>& counts,
          vidra::FrameSize size) {
    for (std::uint64_t n = 0; counts->stops == 0; ++n) {
        vidra::BGRAFrame frame;
        frame.display_time = std::chrono::system_clock::now();
        frame.width = static_cast<std::int32_t>(size.width);
        frame.height = static_cast<std::int32_t>(size.height);
        frame.data = pattern::bgra_frame(n, size.width, size.height);
        if (!frames.send(vidra::CaptureFrame{vidra::VideoFrame{std::move(frame)}})) return;
        // Looks at the stop often, so no frame is made long after it.
        for (auto waited = std::chrono::milliseconds(0);
             waited < pattern::kFrameInterval && counts->stops == 0; waited += std::chrono::milliseconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ScreenCapture scripted_capture() {
    ScreenCapture capture;
    capture.backend.list_targets = monitor_targets;
    capture.backend.build_capturer =
        [](vidra::CaptureOptions options) -> base::Result<vidra::Capturer, vidra::CaptureError> {
        const std::optional<vidra::FrameSize> size = frame_size_of(options);
        auto scripted = vidra::scripted::make_capturer(std::move(options));
        // A target that is not listed delivers nothing, as a monitor that has gone.
        if (size && size->width > 0 && size->height > 0)
            std::thread(feed, scripted.frames, scripted.counts, *size).detach();
        return std::move(scripted.capturer);
    };
    capture.frame_size = [](const records::RenderingWindow& window) -> std::optional<vidra::FrameSize> {
        const auto target = skydeck::screens::find_capture_target(window, monitor_targets());
        if (!target) return std::nullopt;
        return frame_size_of(skydeck::screens::capture_options(window, target));
    };
    return capture;
}

// Last, after the readiness is read for the frame: held back while the test asks.
void hold_loading_while_asked(engine::ResMut<skydeck::scene_plugins::PipelinesReady> ready) {
    std::error_code error;
    if (std::filesystem::exists(pattern::kHoldLoadingFile, error)) ready->ready = false;
}

}  // namespace

int main(int argc, char** argv) {
    skydeck::install_stop_signals();
    skydeck::prepare_xlib_threads();
    int status = skydeck::run_skydeck(argc, argv, [](engine::App& app) {
        app.insert_resource(scripted_capture());
        app.add_systems(engine::Last, hold_loading_while_asked);
    });
    // As the renderer's own main: threads that are not joined may still run.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
