#pragma once
// The device and virtual-display services on the scriptable library, in this process: a Qt
// application on the offscreen platform, the bridge bound once, and per test a fresh registry
// with the preferences, the two services and a renderer link that records what it is asked.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QGuiApplication>
#include <QObject>

#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../native/tests/fake_control.hpp"
#include "event_wait.hpp"
#include "foundation/app_router.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "nuvik_native/records.hpp"
#include "services/ar_space_control.hpp"
#include "services/native_service.hpp"
#include "services/virtual_display_service.hpp"
#include "testsupport/temp_env.hpp"

namespace device_tests {

namespace fs = std::filesystem;
namespace nn = nuvik_native;
using nuvik_native::fake_support::fake;

// Function identifiers the tests script and look for.
enum Fn : int {
    kFusionEvents = 1,
    kArBridgeNew = 2,
    kGetConnectedDevices = 12,
    kGlassesNew = 13,
    kHotPlug = 14,
    kDisposeTarget = 15,
    kVidraNew = 18,
    kShowTargetPicker = 20,
    kAddVirtualDisplay = 28,
    kGetVirtualDisplayIds = 30,
    kVirtualDisplayNew = 31,
    kRemoveAllVirtualDisplays = 32,
    kRemoveVirtualDisplay = 33,
    kRemoteDevice = 35,
    kVirtualDevice = 36,
    kGetRenderingWindows = 43,
    kRunAsAdmin = 66,
};

inline std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (auto b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

template <class F>
std::string payload(F&& write) {
    return hex(nuvikcore::success_reply(std::forward<F>(write)));
}

inline std::string windowsPayload(const std::vector<nn::RenderingWindow>& windows) {
    return payload([&](records::wire::Writer& w) {
        w.count(windows.size());
        for (const auto& window : windows) nn::codec::write(w, window);
    });
}

inline std::string devicesPayload(const std::vector<nn::ArDevice>& devices) {
    return payload([&](records::wire::Writer& w) {
        w.count(devices.size());
        for (const auto& device : devices) nn::codec::write(w, device);
    });
}

inline std::string errorPayload(const std::string& message) {
    return hex(nuvikcore::error_reply(message));
}

inline nn::RenderingWindow monitor(std::uint32_t id, std::string friendly, std::uint32_t width = 1920,
                                   std::uint32_t height = 1080, double refresh = 60) {
    nn::RenderingWindow w;
    w.id = id;
    w.name = "OUT-" + std::to_string(id);
    w.friendly_name = std::move(friendly);
    w.width = width;
    w.height = height;
    w.window_type = nn::RenderingWindowType::display(0, static_cast<float>(refresh), false);
    w.properties = {false, nn::Resolution::R1080p, nn::Fps::F60};
    return w;
}

inline nn::RenderingWindow picked(std::uint32_t id, std::string title) {
    nn::RenderingWindow w;
    w.id = id;
    w.name = title;
    w.friendly_name = std::move(title);
    w.width = 1920;
    w.height = 1080;
    w.window_type = nn::RenderingWindowType::picked_target(true);
    w.properties = {true, nn::Resolution::R1080p, nn::Fps::F60};
    return w;
}

inline nn::ArDevice glasses(std::string id, std::uint16_t productId) {
    return nn::ArDevice{std::move(id), "XREAL Air", "Xreal",
                        0x3318,        productId,   {nn::ArDeviceType::Kind::Xreal, {}}};
}

// The renderer service as these services see it.
struct RecordingArSpace : nvx::ArSpaceControl {
    nvx::Observable<bool> connected{false};
    int stops = 0;
    std::vector<nn::ServerMessage> sent;

    const nvx::Observable<bool>& arSpaceConnected() const override { return connected; }
    void stopArSpaceProcessIfRunning() override { ++stops; }
    QCoro::Task<> sendMessageToArSpace(nn::ServerMessage message) override {
        sent.push_back(std::move(message));
        co_return;
    }
};

class DeviceServices : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        env = new testsupport::TempEnv;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "nuvik_xr_device_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);  // as the app makes it; QTest's mouse helpers expect it
        loop = new nn::qt::QtEventLoop;
        std::exception_ptr failure;
        bool done = false;
        [](bool& finished, std::exception_ptr& failed) -> QCoro::Task<> {
            try {
                co_await nn::NativeLib::instance().init(*loop, nn::fake_support::fake_options());
            } catch (...) {
                failed = std::current_exception();
            }
            finished = true;
        }(done, failure);
        spin([&] { return done; });
        ASSERT_TRUE(done);
        ASSERT_FALSE(failure);
    }

    // Runs the event loop until `done` (or the time is up).
    static bool spin(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return nvx::waits::waitUntil(done, timeout);
    }
    // Lets every call so far be answered and its continuations run.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            fake().wait_idle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // Runs a task to its end; its error is raised here.
    template <class T>
    static T run(QCoro::Task<T> task) {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr failure;
        bool done = false;
        // NOLINTNEXTLINE(bugprone-use-after-move): moved once; clang-tidy 14 reads a coroutine as a loop
        [](QCoro::Task<T> running, auto& out, std::exception_ptr& failed, bool& finished) -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(running);
                    out = true;
                } else {
                    out = co_await std::move(running);
                }
            } catch (...) {
                failed = std::current_exception();
            }
            finished = true;
        }(std::move(task), value, failure, done);
        if (!spin([&] { return done; })) throw std::runtime_error("the task did not finish");
        if (failure) std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<T>) return std::move(*value);
    }

    void SetUp() override {
        fake().reset();
        logs = env->root() / ("logs-" + std::to_string(++runs));
        fs::create_directories(logs);
        nvx::LoggerService::instance().open(logs);
        auto& registry = nvx::ServiceRegistry::instance();
        registry.clear();
        auto& storage = registry.put(std::make_unique<nvx::StorageService>());
        storage.open(QString::fromStdString((logs / "preferences.json").string()));
        nvx::AppRouter::instance().attach(&stack);
        noticeWatch = QObject::connect(&nvx::UI::instance(), &nvx::UI::noticeShown,
                                       [this](int id, const QString& kind, const QString& text) {
                                           notices.push_back(kind.toStdString() + ": " + text.toStdString());
                                           nvx::UI::instance().noticeClosed(id);
                                       });
        progressWatch =
            QObject::connect(&nvx::UI::instance(), &nvx::UI::progressShown, [this](int) { ++overlays; });
    }

    void TearDown() override {
        settle();
        QObject::disconnect(noticeWatch);
        QObject::disconnect(progressWatch);
        nvx::AppRouter::instance().attach(nullptr);
        nvx::ServiceRegistry::instance().clear();
        settle();
        EXPECT_EQ(fake().faults(), 0);
        nvx::LoggerService::instance().close();
    }

    // The two services, started as the app starts them.
    void start(const std::string& script = "") {
        if (!script.empty()) fake().script(script);
        auto& registry = nvx::ServiceRegistry::instance();
        native = &registry.put(std::make_unique<nvx::NativeService>());
        run(native->init(arSpace));
        virtualDisplays = &registry.put(std::make_unique<nvx::VirtualDisplayService>(arSpace));
        virtualDisplays->init(*native);
        virtualDisplays->setDelay([this](std::chrono::milliseconds wait) -> QCoro::Task<> {
            delays.push_back(wait);
            co_return;
        });
        settle();
    }

    std::string log() const {
        std::ifstream in(logs / nvx::kLogFileName);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The log's lines without their time stamps.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.size() > 15 ? line.substr(15) : line);
        return lines;
    }
    int countLines(const std::string& text) const {
        int n = 0;
        for (const auto& line : logLines()) n += line == text;
        return n;
    }
    bool logged(const std::string& text) const { return countLines(text) > 0; }

    std::vector<int> callsSince(int from) const {
        fake().wait_idle();
        std::vector<int> ids;
        for (int i = from; i < fake().calls(); ++i) ids.push_back(fake().call_id(i));
        return ids;
    }
    int lastCallOf(int id) const {
        fake().wait_idle();
        for (int i = fake().calls() - 1; i >= 0; --i)
            if (fake().call_id(i) == id) return i;
        return -1;
    }

    static inline testsupport::TempEnv* env = nullptr;
    static inline QGuiApplication* app = nullptr;
    static inline nn::qt::QtEventLoop* loop = nullptr;
    static inline int runs = 0;

    fs::path logs;
    QObject stack;
    RecordingArSpace arSpace;
    nvx::NativeService* native = nullptr;
    nvx::VirtualDisplayService* virtualDisplays = nullptr;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::string> notices;
    int overlays = 0;
    QMetaObject::Connection noticeWatch;
    QMetaObject::Connection progressWatch;
};

}  // namespace device_tests
