#pragma once
// What the renderer service's tests share: monitors, a device service of plain values, and
// running the Qt loop until something holds.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "event_wait.hpp"
#include "models/main_app.hpp"
#include "services/ar_space_service.hpp"

namespace ar_space_test {

using namespace nuvik_native;
using namespace std::chrono_literals;

inline RenderingWindow monitor(std::uint32_t id, std::uint32_t width, std::uint32_t height,
                               bool enabled = false, const std::string& friendly = "") {
    RenderingWindow w;
    w.id = id;
    w.name = "M" + std::to_string(id);
    w.friendly_name = friendly.empty() ? "Monitor " + std::to_string(id) : friendly;
    w.width = width;
    w.height = height;
    w.window_type = RenderingWindowType::display(0, 60, false);
    w.properties.enabled = enabled;
    return w;
}

inline void run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    nvx::waits::waitUntil(done, timeout);
}
// Runs a loop that ends as the app's own does once a stop is over: right after the pass that
// ended it, so that nothing it left posted runs after it (as in main, before _Exit). 0 when the
// stop ended it, 1 when it was still going after `timeout`.
inline int run_until_the_app_ends(std::chrono::milliseconds timeout = 30s) {
    QEventLoop stopping;
    nvx::MainApp::instance().destroyWindow = [&] { stopping.exit(0); };
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { stopping.exit(1); });
    guard.start(timeout);
    const int code = stopping.exec();
    nvx::MainApp::instance().destroyWindow = nullptr;
    return code;
}
inline void run_for(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    run_until([&] { return std::chrono::steady_clock::now() >= end; }, time + 1s);
}

struct FakeDevices final : nvx::ArSpaceDevices {
    std::optional<RenderingWindow> display;
    std::optional<ArDevice> device;
    std::vector<RenderingWindow> list;
    int writes = 0;

    std::optional<RenderingWindow> selectedDisplay() const override { return display; }
    std::optional<ArDevice> selectedDevice() const override { return device; }
    std::vector<RenderingWindow> monitors() const override { return list; }
    void setMonitors(std::vector<RenderingWindow> monitors) override {
        ++writes;
        list = std::move(monitors);
    }
    std::vector<RenderingWindow> arSpaceRenderingWindows() const override {
        std::vector<RenderingWindow> out;
        for (const auto& m : list)
            if (!display || m.id != display->id) out.push_back(m);
        return out;
    }
};

}  // namespace ar_space_test
