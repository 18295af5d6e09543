// The renderer service on the scriptable companion library: the start checks and arguments, a
// stand-in renderer as a real child (its command line, output, end and stop), the socket link's
// messages, and the layout starts that make their monitors first.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../native/tests/fake_control.hpp"
#include "ar_space_fakes.hpp"
#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "models/main_app.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "nuvik_native/records.hpp"
#include "services/ar_space_service.hpp"
#include "services/file_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/temp_env.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nuvik_native;
using nuvik_native::fake_support::fake;
using namespace std::chrono_literals;
using namespace ar_space_test;

const std::string kFakeDir = std::string(NV_BIN_DIR) + "/fake";
constexpr int kStringify = 39;
constexpr int kClientMessages = 21;
constexpr int kSendEvent = 24;
constexpr int kStartServer = 25;

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (auto b : bytes) out += fmt::format("{:02x}", b);
    return out;
}
std::string hex(const std::string& text) {
    return hex(std::vector<std::uint8_t>(text.begin(), text.end()));
}

template <class T>
std::string encoded(const T& value) {
    records::wire::VectorSink sink;
    records::wire::Writer w(sink);
    codec::write(w, value);
    return hex(sink.bytes());
}

std::string string_bytes(const std::string& s) {
    auto n = static_cast<std::uint32_t>(s.size());
    return fmt::format("{:02x}{:02x}{:02x}{:02x}{}", n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, n >> 24,
                       hex(s));
}
std::string stringify_reply(const std::string& json) {
    return "reply 39 00 01 " + string_bytes(json);
}
std::string message_item(const ClientMessage& m) {
    return "item 21 00 " + encoded(m);
}

ArDevice glasses() {
    return ArDevice{"1", "Air", "XREAL", 0x3318, 0x0424, ArDeviceType{ArDeviceType::Kind::Xreal, ""}};
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <class T>
void wait(QCoro::Task<T>& task, std::chrono::milliseconds timeout = 10s) {
    run_until([&] { return task.isReady(); }, timeout);
    ASSERT_TRUE(task.isReady()) << "did not complete";
}

struct Added {
    VirtualDisplayConfig config;
    bool notify;
    bool showError;
};

// Creates displays as the driver and the monitor list's refresh would: listed at once unless told.
struct FakeDisplays final : nvx::ArSpaceDisplays {
    FakeDevices* devices = nullptr;
    std::vector<Added> added;
    std::vector<RenderingWindow> removed;
    int removeAllCalls = 0;
    bool listNewDisplays = true;
    // Attempts that fail before one succeeds; -1: all fail.
    int failingAttempts = 0;
    std::uint32_t nextId = 100;

    QCoro::Task<std::optional<RenderingWindow>> addVirtualDisplay(VirtualDisplayConfig config, bool notify,
                                                                  bool showError) override {
        added.push_back({config, notify, showError});
        if (failingAttempts != 0) {
            if (failingAttempts > 0) --failingAttempts;
            throw nvx::AppException("Failed to add virtual display");
        }
        auto window = monitor(nextId++, config.width, config.height, false, config.name);
        if (listNewDisplays) devices->list.push_back(window);
        co_return window;
    }
    QCoro::Task<> removeVirtualDisplayByMonitor(RenderingWindow window) override {
        removed.push_back(window);
        co_return;
    }
    QCoro::Task<> removeAll() override {
        ++removeAllCalls;
        co_return;
    }
    std::string generateUniqueNameForVirtualDisplay(const std::string& base) const override {
        for (int n = 1;; ++n) {
            std::string candidate = base + " " + std::to_string(n);
            bool taken = false;
            for (const auto& m : devices->list) taken = taken || m.friendly_name == candidate;
            if (!taken) return candidate;
        }
    }
};

struct Notice {
    QString kind;
    QString text;
};

class ArSpace : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "nuvik_xr_ar_space_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        loop = new nuvik_native::qt::QtEventLoop;
        auto ready = NativeLib::instance().init(*loop, nuvik_native::fake_support::fake_options(kFakeDir));
        run_until([&] { return ready.is_ready(); });
        ready.get();
    }

    void SetUp() override { start("fake_renderer"); }

    void start(const char* rendererName) {
        fake().reset();
        ::unsetenv("FAKE_RENDERER_EXIT");
        ::setenv("FAKE_RENDERER_ARGS", (env.root() / "args.txt").c_str(), 1);
        nvx::LoggerService::instance().open(env.root());
        auto& registry = nvx::ServiceRegistry::instance();
        auto files = registry.put(std::make_unique<nvx::FileService>(rendererName)).init();
        wait(files);
        registry.put(std::make_unique<nvx::StorageService>())
            .open(QString::fromStdString((env.root() / "p.json").string()));
        auto owned_devices = std::make_unique<FakeDevices>();
        auto owned_displays = std::make_unique<FakeDisplays>();
        devices = owned_devices.get();
        displays = owned_displays.get();
        displays->devices = devices;
        service = &registry.put(std::make_unique<nvx::ArSpaceService>());
        service->setDevices(std::move(owned_devices));
        service->setDisplays(std::move(owned_displays));
        nvx::AppRouter::instance().attach(&stack);
        connections.push_back(QObject::connect(&nvx::UI::instance(), &nvx::UI::noticeShown,
                                               [this](int id, const QString& kind, const QString& text) {
                                                   notices.push_back({kind, text});
                                                   nvx::UI::instance().noticeClosed(id);
                                               }));
        connections.push_back(QObject::connect(
            &nvx::UI::instance(), &nvx::UI::dialogShown,
            [this](int id, const QString& title, const QString& message, const QString&, const QString&) {
                dialogs.push_back({title, message});
                dialogIds.push_back(id);
            }));
        connections.push_back(
            QObject::connect(&nvx::UI::instance(), &nvx::UI::progressShown, [this](int) { ++overlays; }));
        messages = service->clientMessageStream.subscribe(
            [this](const ClientMessage& m) { published.push_back(m); });
        connections.push_back(QObject::connect(service, &nvx::ArSpaceService::arSpaceProcessEnded,
                                               [this](qint64, int code) { exitCodes.push_back(code); }));
        auto ready = service->init();
        wait(ready);
    }

    void TearDown() override {
        if (service && service->isRunning()) {
            std::size_t ended = exitCodes.size();
            service->stopArSpaceProcessIfRunning();
            run_until([&] { return exitCodes.size() > ended; });
        }
        service = nullptr;
        for (int id : dialogIds) nvx::UI::instance().closeDialog(id);
        dialogIds.clear();
        messages.cancel();
        for (auto& c : connections) QObject::disconnect(c);
        connections.clear();
        nvx::ServiceRegistry::instance().clear();
        nvx::AppRouter::instance().attach(nullptr);
        nvx::LoggerService::instance().close();
    }

    std::string log() const { return read(env.root() / "nuvikxr.log"); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    // The log's entries of the child's output, in order, without their time stamps: an entry
    // starts at a line with a time stamp, and lines without one continue it.
    std::vector<std::string> childEntries() const {
        static const std::regex stamp(R"(^\d\d-\d\d \d\d:\d\d:\d\d )");
        std::vector<std::string> entries;
        bool inChild = false;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, stamp)) {
                const std::string text = m.suffix();
                inChild = text.rfind("Stdout ", 0) == 0 || text.rfind("Stderr: ", 0) == 0;
                if (inChild) entries.push_back(text);
            } else if (inChild) {
                entries.back() += "\n" + line;
            }
        }
        return entries;
    }
    std::vector<std::string> childArgs() const {
        std::vector<std::string> args;
        std::istringstream in(read(env.root() / "args.txt"));
        for (std::string line; std::getline(in, line);) args.push_back(line);
        return args;
    }
    int callsOf(int id) const {
        fake().wait_idle();
        int n = 0;
        for (int i = 0; i < fake().calls(); ++i) n += fake().call_id(i) == id;
        return n;
    }
    // The start-up arguments of the last stringify call.
    CliArgs lastCliArgs() const {
        fake().wait_idle();
        for (int i = fake().calls() - 1; i >= 0; --i) {
            if (fake().call_id(i) != kStringify) continue;
            auto bytes = fake().call_args(i);
            records::wire::Reader r(bytes);
            return codec::read<::records::CliArgs>(r);
        }
        throw std::runtime_error("no stringify call");
    }
    void selectGlasses(std::vector<RenderingWindow> list) {
        devices->list = std::move(list);
        devices->display = devices->list.front();
        devices->device = glasses();
    }
    void receive(const ClientMessage& m) {
        fake().script(message_item(m));
        fake().wait_idle();  // posted to the loop: one turn delivers it
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    testsupport::TempEnv env;
    QObject stack;
    nvx::ArSpaceService* service = nullptr;
    FakeDevices* devices = nullptr;
    FakeDisplays* displays = nullptr;
    std::vector<QMetaObject::Connection> connections;
    nvx::Subscription messages;
    std::vector<Notice> notices;
    std::vector<std::pair<QString, QString>> dialogs;
    std::vector<int> dialogIds;
    std::vector<ClientMessage> published;
    std::vector<int> exitCodes;
    int overlays = 0;

    static inline QCoreApplication* app = nullptr;
    static inline nuvik_native::qt::QtEventLoop* loop = nullptr;
};

// --- the free start

TEST_F(ArSpace, AFailedStartCheckIsShownAndLoggedAndStartsNothing) {
    struct Case {
        const char* what;
        std::function<void(FakeDevices&)> setup;
        const char* text;
    };
    const Case cases[] = {
        {"no glasses display",
         [](FakeDevices& d) {
             d.list = {monitor(1, 1920, 1080)};
             d.device = glasses();
         },
         "Exception: Please add a desktop first"},
        {"nothing to show",
         [](FakeDevices& d) {
             d.list = {monitor(1, 1920, 1080)};
             d.display = d.list[0];
             d.device = glasses();
         },
         "Exception: Please add a desktop first"},
        {"no glasses",
         [](FakeDevices& d) {
             d.list = {monitor(1, 1920, 1080), monitor(2, 1920, 1080)};
             d.display = d.list[0];
         },
         "Exception: Please connect an AR device"},
    };
    for (const auto& c : cases) {
        *devices = FakeDevices{};
        notices.clear();
        c.setup(*devices);
        auto start = service->startFreeSetupArSpace();
        wait(start);
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_EQ(notices[0].kind, "error");
        EXPECT_EQ(notices[0].text, c.text) << c.what;
        EXPECT_TRUE(logged(std::string("Error starting ArSpace: ") + c.text)) << c.what;
        EXPECT_EQ(callsOf(kStringify), 0) << c.what;
        EXPECT_FALSE(service->connectingNow()) << c.what;
    }
}

TEST_F(ArSpace, WithNoMonitorEnabledAllButTheGlassesDisplayAreSwitchedOnAndPassed) {
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 2560, 1440), monitor(3, 1920, 1080)});
    fake().script("hold 39");
    auto start = service->startFreeSetupArSpace();
    run_until([&] { return callsOf(kStringify) == 1; });
    EXPECT_TRUE(service->connectingNow());
    ASSERT_EQ(devices->list.size(), 3u);
    EXPECT_FALSE(devices->list[0].properties.enabled) << "the glasses display's entry stays as it was";
    EXPECT_EQ(devices->list[0], *devices->display);
    EXPECT_TRUE(devices->list[1].properties.enabled);
    EXPECT_TRUE(devices->list[2].properties.enabled);
    EXPECT_TRUE(logged("Enabling all monitors"));
    CliArgs args = lastCliArgs();
    EXPECT_EQ(args.monitor, devices->display);
    EXPECT_EQ(args.ar_device, glasses().deviceType);
    EXPECT_FALSE(args.fixed_row_column);
    EXPECT_FALSE(args.ar_space_display_setup);
    ASSERT_EQ(args.initial_rendering_monitors.size(), 2u);
    EXPECT_EQ(args.initial_rendering_monitors[0], devices->list[1]);
    EXPECT_EQ(args.initial_rendering_monitors[1], devices->list[2]);
    fake().script("release 39");  // no text: nothing starts
    wait(start);
    EXPECT_TRUE(logged("Failed to stringify cli args"));
    EXPECT_FALSE(service->connectingNow());
    EXPECT_TRUE(notices.empty());
}

TEST_F(ArSpace, WithOneMonitorEnabledTheFlagsStayAndEveryEligibleWindowIsPassed) {
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true), monitor(3, 1920, 1080)});
    auto start = service->startFreeSetupArSpace();
    wait(start);
    EXPECT_EQ(devices->writes, 0);
    CliArgs args = lastCliArgs();
    ASSERT_EQ(args.initial_rendering_monitors.size(), 2u);
    EXPECT_TRUE(args.initial_rendering_monitors[0].properties.enabled);
    EXPECT_FALSE(args.initial_rendering_monitors[1].properties.enabled);
}

TEST_F(ArSpace, TheChildGetsItsSixArgumentsItsOutputIsLoggedAndItsEndMakesTheStateIdle) {
    struct Case {
        bool vulkan;
        bool lowPower;
        const char* useVulkan;
        const char* gpu;
    };
    const Case cases[] = {{false, false, "false", "high"}, {true, true, "true", "low"}};
    bool first = true;
    for (const auto& c : cases) {
        if (!first) {  // the first run reads the preferences as absent
            nvx::service<nvx::StorageService>().setUseVulkanBackendOnWindows(c.vulkan);
            nvx::service<nvx::StorageService>().setUseLowPowerGpu(c.lowPower);
        }
        first = false;
        exitCodes.clear();
        ::setenv("FAKE_RENDERER_EXIT", "3", 1);
        selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
        fake().script(stringify_reply(R"({"monitor":null})"));
        auto start = service->startFreeSetupArSpace();
        wait(start);
        EXPECT_TRUE(notices.empty()) << notices[0].text.toStdString();
        run_until([&] { return !exitCodes.empty(); });
        ASSERT_EQ(exitCodes, std::vector<int>{3});
        EXPECT_EQ(childArgs(), (std::vector<std::string>{"--json", R"({"monitor":null})", "--use-vulkan",
                                                         c.useVulkan, "--gpu-preference", c.gpu}));
        EXPECT_TRUE(logged(std::string("Starting ArSpace with [--json, {\"monitor\":null}, --use-vulkan, ") +
                           c.useVulkan + ", --gpu-preference, " + c.gpu + "]"))
            << log();
        EXPECT_TRUE(logged("ArSpaceProcess id: "));
        // As UTF-8: the é as the child wrote it.
        EXPECT_TRUE(logged("Stdout caf\u00e9 out\n")) << log();
        EXPECT_TRUE(logged("Stderr: caf\u00e9 err\n")) << log();
        EXPECT_TRUE(logged("ArSpaceExitCode: 3"));
        EXPECT_FALSE(service->connectingNow());
        EXPECT_FALSE(service->connectedNow());
        EXPECT_FALSE(nvx::service<nvx::StorageService>().rendererProcessId());
    }
}

// The child's output is UTF-8 however its writes reach the app: each chunk is one entry, and a
// character cut between two chunks is logged whole with the later one (on its own output), while
// bytes that are no UTF-8, and a character the child's end leaves cut, read as U+FFFD.
TEST_F(ArSpace, TheChildsOutputIsLoggedAsUtf8WithCharactersCutBetweenChunksJoined) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> pieces;  // output, bytes: a chunk each
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"a two-byte character cut after its first byte",
         {{"out", "h\xc3"}, {"out", "\xb6m\xc3\xa9\n"}},
         {"Stdout h", "Stdout \u00f6m\u00e9\n"}},
        {"a three-byte character cut after two",
         {{"out", "\xe2\x86"}, {"out", "\x92 arrow\n"}},
         {"Stdout ", "Stdout \u2192 arrow\n"}},
        {"a four-byte character over three chunks",
         {{"out", "\xf0\x9f"}, {"out", "\x98"}, {"out", "\x80 smile\n"}},
         {"Stdout ", "Stdout ", "Stdout \U0001F600 smile\n"}},
        {"each output with its own cut character",
         {{"out", "x\xc3"}, {"err", "e\xe2\x82"}, {"out", "\xa9\n"}, {"err", "\xac\n"}},
         {"Stdout x", "Stderr: e", "Stdout \u00e9\n", "Stderr: \u20ac\n"}},
        {"no UTF-8, and a character cut by the end",
         {{"out", "\xff a\x80\n"}, {"out", "end \xe2\x82"}},
         {"Stdout \ufffd a\ufffd\n", "Stdout end ", "Stdout \ufffd"}},
    };
    const auto pieces = env.root() / "pieces.txt";
    ::setenv("FAKE_RENDERER_PIECES", pieces.c_str(), 1);
    ::setenv("FAKE_RENDERER_LOG", (env.root() / "nuvikxr.log").c_str(), 1);
    ::setenv("FAKE_RENDERER_EXIT", "0", 1);
    struct Unset {
        ~Unset() {
            ::unsetenv("FAKE_RENDERER_PIECES");
            ::unsetenv("FAKE_RENDERER_LOG");
        }
    } unset;
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    for (const Case& c : cases) {
        {
            std::ofstream out(pieces, std::ios::trunc);
            for (const auto& [channel, bytes] : c.pieces) out << channel << ' ' << hex(bytes) << '\n';
        }
        const std::size_t from = childEntries().size();
        exitCodes.clear();
        fake().script(stringify_reply("{}"));
        auto start = service->startFreeSetupArSpace();
        wait(start);
        run_until([&] { return !exitCodes.empty(); });
        ASSERT_EQ(exitCodes, std::vector<int>{0}) << c.what;
        const std::vector<std::string> all = childEntries();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()),
                  c.entries)
            << c.what << "\n"
            << log();
    }
}

// 50 MiB of the renderer's output: the log copies it, and never holds more than its two files'
// bound; what came last is in it.
TEST_F(ArSpace, TheRenderersOutputNeverGrowsTheLogPastItsBound) {
    ::setenv("FAKE_RENDERER_FLOOD", std::to_string(50 << 20).c_str(), 1);
    ::setenv("FAKE_RENDERER_EXIT", "0", 1);
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    fake().script(stringify_reply("{}"));
    auto start = service->startFreeSetupArSpace();
    wait(start);
    run_until([&] { return !exitCodes.empty(); }, 120s);
    ::unsetenv("FAKE_RENDERER_FLOOD");
    ASSERT_EQ(exitCodes, std::vector<int>{0});
    const auto now = env.root() / "nuvikxr.log", before = env.root() / "nuvikxr.1.log";
    EXPECT_LE(std::filesystem::file_size(now), nvx::kLogFileLimit);
    ASSERT_TRUE(std::filesystem::exists(before));
    EXPECT_LE(std::filesystem::file_size(before), nvx::kLogFileLimit);
    EXPECT_GT(std::filesystem::file_size(before), nvx::kLogFileLimit / 2) << "a full file before it";
    EXPECT_TRUE(logged("caf\u00e9 out\n"));
    EXPECT_TRUE(logged("ArSpaceExitCode: 0"));
}

TEST_F(ArSpace, StopEndsTheChildItStartedAndTheEndReportMakesTheStateIdle) {
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    fake().script(stringify_reply("{}"));
    auto start = service->startFreeSetupArSpace();
    wait(start);
    ASSERT_TRUE(service->processId());
    const auto pid = *service->processId();
    EXPECT_EQ(nvx::service<nvx::StorageService>().rendererProcessId(), pid);
    EXPECT_TRUE(service->connectingNow());
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0) << "running";
    service->stopArSpaceProcessIfRunning();
    EXPECT_FALSE(nvx::service<nvx::StorageService>().rendererProcessId());
    EXPECT_FALSE(service->processId());
    run_until([&] { return !exitCodes.empty(); });
    ASSERT_EQ(exitCodes, std::vector<int>{-SIGKILL});
    EXPECT_TRUE(logged("ArSpaceExitCode: -9"));
    EXPECT_FALSE(service->connectingNow());
}

// A stop signal while the renderer has not connected yet: the app ends it at once and forgets its
// id in the same pass that ends the app's loop, so only the stop's flush puts that on the disk.
TEST_F(ArSpace, AStopSignalBeforeTheRendererConnectedEndsItAndTheDiskForgetsItsId) {
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    fake().script(stringify_reply("{}"));
    auto start = service->startFreeSetupArSpace();
    wait(start);
    ASSERT_TRUE(service->processId());
    const fs::path preferences = env.root() / "p.json";
    run_until([&] { return read(preferences).find("\"rendererProcessId\"") != std::string::npos; });
    ASSERT_NE(read(preferences).find("\"rendererProcessId\""), std::string::npos) << read(preferences);
    ASSERT_TRUE(service->connectingNow());

    nvx::endOnStopSignals();
    ASSERT_EQ(::raise(SIGTERM), 0);
    const int code = run_until_the_app_ends();
    EXPECT_EQ(code, 0) << "the stop did not end the loop: " << log();
    EXPECT_TRUE(logged("Stopping on signal 15")) << log();
    const std::string text = read(preferences);
    EXPECT_EQ(text.find("\"rendererProcessId\""), std::string::npos) << text;
    run_until([&] { return !exitCodes.empty(); });
    EXPECT_EQ(exitCodes, std::vector<int>{-SIGKILL});
}

TEST_F(ArSpace, StoppingWithNothingRunningOnlyForgetsAStaleIdAndEndsNoOtherProcess) {
    QProcess other;  // a process of some earlier run, under the stored id
    other.start("sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    nvx::service<nvx::StorageService>().setRendererProcessId(other.processId());
    service->stopArSpaceProcessIfRunning();
    EXPECT_FALSE(nvx::service<nvx::StorageService>().rendererProcessId());
    run_for(100ms);
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}

TEST_F(ArSpace, ANewStartEndsTheRunningChildOnlyOnceItsArgumentsExist) {
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    fake().script(stringify_reply("{}"));
    auto first = service->startFreeSetupArSpace();
    wait(first);
    ASSERT_TRUE(service->processId());
    const auto firstPid = *service->processId();

    // Arguments that cannot be made: the running child is left alone.
    auto failed = service->startFreeSetupArSpace();
    wait(failed);
    EXPECT_EQ(service->processId(), firstPid);
    EXPECT_FALSE(service->connectingNow());
    EXPECT_TRUE(exitCodes.empty());

    fake().script("hold 39\n" + stringify_reply("{\"second\":1}"));
    auto second = service->startFreeSetupArSpace();
    run_until([&] { return callsOf(kStringify) == 3; });
    run_for(100ms);
    EXPECT_EQ(service->processId(), firstPid) << "still the first while the text is awaited";
    EXPECT_TRUE(exitCodes.empty());
    fake().script("release 39");
    wait(second);
    ASSERT_TRUE(service->processId());
    EXPECT_NE(*service->processId(), firstPid);
    run_until([&] { return !exitCodes.empty(); });
    EXPECT_EQ(exitCodes, std::vector<int>{-SIGKILL});
    EXPECT_EQ(nvx::service<nvx::StorageService>().rendererProcessId(), *service->processId())
        << "the first child's end leaves the second's id";
    // The second child writes its arguments as it starts: one read a look, for the file may be
    // rewritten between two.
    run_until([&] {
        const auto args = childArgs();
        return args.size() == 6 && args[1] == "{\"second\":1}";
    });
    ASSERT_EQ(childArgs().size(), 6u);
    EXPECT_EQ(childArgs()[1], "{\"second\":1}");
}

TEST_F(ArSpace, AStopWhileTheChildIsStillStartingEndsItOnceItRuns) {
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    fake().script(stringify_reply("{}"));
    // The stop comes inside the start itself, as the process turns to starting, before the
    // child has a process id.
    struct Hook : QObject {
        nvx::ArSpaceService* service;
        QProcess* seen = nullptr;
        bool stopped = false;
        explicit Hook(nvx::ArSpaceService* s) : service(s) {}
        bool eventFilter(QObject* receiver, QEvent* event) override {
            auto* process = event->type() == QEvent::ChildAdded ? qobject_cast<QProcess*>(receiver) : nullptr;
            if (!process || process == seen) return false;
            seen = process;
            QObject::connect(process, &QProcess::stateChanged, this, [this](QProcess::ProcessState state) {
                if (state != QProcess::Starting || stopped) return;
                stopped = true;
                service->stopArSpaceProcessIfRunning();
            });
            return false;
        }
    } hook(service);
    QCoreApplication::instance()->installEventFilter(&hook);
    auto start = service->startFreeSetupArSpace();
    wait(start);
    QCoreApplication::instance()->removeEventFilter(&hook);
    ASSERT_TRUE(hook.stopped);
    run_until([&] { return !exitCodes.empty(); });
    EXPECT_EQ(exitCodes, std::vector<int>{-SIGKILL});
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(service->processId());
    EXPECT_FALSE(service->isRunning());
    EXPECT_FALSE(service->connectingNow());
    EXPECT_FALSE(nvx::service<nvx::StorageService>().rendererProcessId());
}

TEST_F(ArSpace, AMissingRendererProgramIsNamedInTheNoticeAndNothingStarts) {
    TearDown();
    start("no_such_renderer");
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    fake().script(stringify_reply("{}"));
    auto run = service->startFreeSetupArSpace();
    wait(run);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "File does not exist: " + nvx::service<nvx::FileService>().arSpaceBinary());
    EXPECT_FALSE(service->connectingNow());
    EXPECT_FALSE(service->processId());
}

TEST_F(ArSpace, ARendererProgramThatCannotRunEndsInTheArSpaceErrorNotice) {
    TearDown();
    start("not_a_program");  // a plain text file, not executable
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    fake().script(stringify_reply("{}"));
    auto run = service->startFreeSetupArSpace();
    wait(run);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text.left(14), "ArSpaceError: ") << notices[0].text.toStdString();
    EXPECT_FALSE(service->connectingNow());
    EXPECT_FALSE(service->processId());
}

TEST_F(ArSpace, AnEnvironmentWhoseFileIsGoneIsDroppedAtTheNextStart) {
    fs::path kept = env.root() / "kept.glb";
    std::ofstream(kept) << "glb";
    const ImmersiveAsset keptAsset{"kept", kept.string()};
    service->immersiveAssets.set({keptAsset, ImmersiveAsset{"gone", (env.root() / "gone.glb").string()}});
    // The stored list is read back through the library's JSON reader.
    fake().script("reply 52 00 " + encoded(keptAsset) + "\nreply 52 00 " +
                  encoded(ImmersiveAsset{"gone", (env.root() / "gone.glb").string()}) + "\n" +
                  "reply 53 00 " + string_bytes("{\"kept\"}") + "\n" + "reply 53 00 " +
                  string_bytes("{\"kept\"}") + "\nreply 53 00 " + string_bytes("{\"kept\"}"));
    nvx::service<nvx::StorageService>().store().setValue("immersiveAssets", QStringList{"a", "b"});
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    auto run = service->startFreeSetupArSpace();
    wait(run);
    EXPECT_EQ(service->immersiveAssets.value(), std::vector<ImmersiveAsset>{keptAsset});
    EXPECT_EQ(lastCliArgs().immersive_assets, std::vector<ImmersiveAsset>{keptAsset});
    EXPECT_EQ(nvx::service<nvx::StorageService>().store().value("immersiveAssets").toStringList(),
              QStringList{"{\"kept\"}"});
}

TEST_F(ArSpace, StoredEnvironmentsOfTheWrongKindAreDroppedAndTheStartGoesOn) {
    nvx::service<nvx::StorageService>().store().setValue("immersiveAssets", 5);
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    auto run = service->startFreeSetupArSpace();
    wait(run);
    EXPECT_TRUE(service->immersiveAssets.value().empty());
    EXPECT_TRUE(lastCliArgs().immersive_assets.empty());
    EXPECT_EQ(nvx::service<nvx::StorageService>().store().value("immersiveAssets").toStringList(),
              QStringList{});
}

// --- the socket link

TEST_F(ArSpace, TheServerIsSubscribedAtOnceAndStartedASecondLater) {
    EXPECT_EQ(callsOf(kClientMessages), 1);
    EXPECT_EQ(callsOf(kStartServer), 0);
    run_until([&] { return callsOf(kStartServer) == 1; }, 3s);
    EXPECT_EQ(callsOf(kStartServer), 1);
    run_until([&] { return logged("ArSocket: Server started"); });
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(ArSpace, AServerThatFailsTwiceIsLoggedTwiceAndShownInTheErrorDialog) {
    fake().script("reply 25 01 " + string_bytes("busy") + "\nreply 25 01 " + string_bytes("busy"));
    run_until([&] { return !dialogs.empty(); }, 3s);
    EXPECT_EQ(callsOf(kStartServer), 2);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].first, "Error");
    EXPECT_EQ(dialogs[0].second, "Failed to start socket, please restart the app");
    std::string text = log();
    auto first = text.find("ArSocket: Error: NativeError(busy)");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("ArSocket: Error: NativeError(busy)", first + 1), std::string::npos) << text;
}

TEST_F(ArSpace, ConnectedAndDisconnectedDriveTheLaunchStateAndAreNotPublished) {
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080, true)});
    fake().script(stringify_reply("{}"));
    auto start = service->startFreeSetupArSpace();
    wait(start);
    EXPECT_TRUE(service->connectingNow());
    receive(ClientMessage::of(ClientMessage::Kind::Connected));
    EXPECT_FALSE(service->connectingNow());
    EXPECT_TRUE(service->connectedNow());
    receive(ClientMessage::of(ClientMessage::Kind::CalibrationStarted));
    EXPECT_TRUE(service->calibratingNow());
    receive(ClientMessage::of(ClientMessage::Kind::Disconnected));
    EXPECT_FALSE(service->connectedNow());
    EXPECT_FALSE(service->connectingNow());
    EXPECT_TRUE(service->calibratingNow()) << "a lost link leaves the calibration flag";
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], ClientMessage::of(ClientMessage::Kind::CalibrationStarted));
    // The child's end clears the calibration too.
    service->stopArSpaceProcessIfRunning();
    run_until([&] { return !exitCodes.empty(); });
    EXPECT_FALSE(service->calibratingNow());
}

TEST_F(ArSpace, CalibrationMessagesSetTheFlagAndEachCompletionIsShownInGreen) {
    receive(ClientMessage::of(ClientMessage::Kind::CalibrationStarted));
    EXPECT_TRUE(service->calibratingNow());
    receive(ClientMessage::of(ClientMessage::Kind::CalibrationComplete));
    EXPECT_FALSE(service->calibratingNow());
    receive(ClientMessage::of(ClientMessage::Kind::CalibrationComplete));
    ASSERT_EQ(notices.size(), 2u);
    for (const auto& n : notices) {
        EXPECT_EQ(n.kind, "success");
        EXPECT_EQ(n.text, "Calibration completed");
    }
    EXPECT_TRUE(logged("ArSocket: ClientMessage: ClientMessage.calibrationStarted()"));
    EXPECT_TRUE(logged("ArSocket: ClientMessage: ClientMessage.calibrationComplete()"));
}

TEST_F(ArSpace, APingIsLoggedAndPublishedAndNotAnswered) {
    receive(ClientMessage::of(ClientMessage::Kind::Ping));
    EXPECT_TRUE(logged("ArSocket: ClientMessage: ClientMessage.ping()"));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(callsOf(kSendEvent), 0);
}

TEST_F(ArSpace, AMessageWhoseHandlingThrowsIsLoggedAndTheNextOnesAreStillHandled) {
    nvx::logNativeStreamFaults();
    // The renderer asks for a display before the display service is registered: handling it
    // throws inside the stream's listener.
    service->setDisplays(nullptr);
    receive(ClientMessage::add_display(1920, 1080));
    receive(ClientMessage::of(ClientMessage::Kind::Connected));
    receive(ClientMessage::of(ClientMessage::Kind::Ping));
    nuvik_native::set_listener_fault_sink({});
    EXPECT_TRUE(service->connectedNow());
    EXPECT_EQ(published, (std::vector<ClientMessage>{{ClientMessage::add_display(1920, 1080)},
                                                     {ClientMessage::of(ClientMessage::Kind::Ping)}}));
    std::string text = log();
    auto fault = text.find("The listener of SocketService.clientMessages failed: service not registered: ");
    ASSERT_NE(fault, std::string::npos) << text;
    EXPECT_NE(text.find("[ERROR]", fault), std::string::npos) << "logged at error level\n" << text;
    EXPECT_TRUE(logged("ArSocket: ClientMessage: ClientMessage.ping()"));
}

TEST_F(ArSpace, TheRenderersDisplayRequestsAreCarriedOut) {
    devices->list = {monitor(1, 1920, 1080, false, "Virtual Desktop 1")};
    auto picked = monitor(7, 800, 600, false, "Editor");
    picked.window_type = RenderingWindowType::picked_target(true);
    auto at5994 = monitor(8, 2560, 1440, false, "Desk");
    at5994.window_type = RenderingWindowType::display(0, 59.94f, false);

    receive(ClientMessage::add_display(1920.7f, 1080.2f));
    receive(ClientMessage::copy_display(at5994));
    receive(ClientMessage::copy_display(picked));
    receive(ClientMessage::remove_display(at5994));
    receive(ClientMessage::of(ClientMessage::Kind::RemoveAllDisplays));
    ASSERT_EQ(displays->added.size(), 3u);
    struct Expected {
        std::uint32_t width, height, rate;
        std::string name;
    };
    const Expected expected[] = {
        {1920, 1080, 60, "Virtual Desktop 2"}, {2560, 1440, 59, "Desk 1"}, {800, 600, 60, "Editor 1"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& got = displays->added[i];
        EXPECT_EQ(got.config.width, expected[i].width) << i;
        EXPECT_EQ(got.config.height, expected[i].height) << i;
        EXPECT_EQ(got.config.refreshRate, expected[i].rate) << i;
        EXPECT_EQ(got.config.driverParameter, 110u);
        EXPECT_FALSE(got.config.driverFlag);
        EXPECT_TRUE(got.notify && got.showError) << "the renderer is told and failures are shown";
    }
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(displays->added[i].config.name, expected[i].name) << i;
    ASSERT_EQ(displays->removed.size(), 1u);
    EXPECT_EQ(displays->removed[0].id, at5994.id);
    EXPECT_EQ(displays->removeAllCalls, 1);
    EXPECT_EQ(published.size(), 5u);
}

TEST_F(ArSpace, AnAddRequestThatFailsIsShownAndAnUnusableSizeIsRefused) {
    displays->failingAttempts = -1;
    receive(ClientMessage::add_display(1920, 1080));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Exception: Failed to add virtual display");
    for (double bad : {std::nan(""), -1920.0, 0.5, 1e12}) {
        receive(ClientMessage::add_display(static_cast<float>(bad), 1080));
        receive(ClientMessage::add_display(1920, static_cast<float>(bad)));
    }
    EXPECT_EQ(displays->added.size(), 1u);
    EXPECT_TRUE(logged("AddDisplay refused: "));
}

TEST_F(ArSpace, ASendThatFailsIsLoggedAndCompletesNormally) {
    fake().script("reply 24 01 " + string_bytes("no renderer is connected"));
    auto sent = service->sendMessageToArSpace(ServerMessage::show_popup("hi"));
    wait(sent);
    EXPECT_TRUE(logged("SendServerMessageError: NativeError(no renderer is connected)")) << log();
    fake().wait_idle();
    int last = fake().calls() - 1;
    while (last >= 0 && fake().call_id(last) != kSendEvent) --last;
    ASSERT_GE(last, 0);
    // The receiver's address, then the message.
    EXPECT_EQ(hex(fake().call_args(last)).substr(16), encoded(ServerMessage::show_popup("hi")));
}

// --- layouts that make their monitors first

TEST_F(ArSpace, AGridCreatesTheMissingDisplaysAndSwitchesOnExactlyItsMonitors) {
    selectGlasses({monitor(1, 1920, 1080, true), monitor(2, 1920, 1080), monitor(3, 2560, 1440, true)});
    fake().script(stringify_reply("{}"));
    auto start = service->startFixedSetupArSpace(nvx::DisplayFixedSetupType::g2x2, {1920, 1080});
    wait(start, 15s);
    EXPECT_TRUE(notices.empty()) << notices[0].text.toStdString();
    EXPECT_EQ(overlays, 1);
    ASSERT_EQ(displays->added.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(displays->added[i].config.name, "Virtual Desktop " + std::to_string(i + 1));
        EXPECT_EQ(displays->added[i].config.width, 1920u);
        EXPECT_EQ(displays->added[i].config.refreshRate, 60u);
        EXPECT_FALSE(displays->added[i].notify || displays->added[i].showError);
    }
    CliArgs args = lastCliArgs();
    EXPECT_EQ(args.fixed_row_column, (std::pair<std::int32_t, std::int32_t>(2, 2)));
    std::vector<std::uint32_t> ids;
    for (const auto& w : args.initial_rendering_monitors) ids.push_back(w.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 100, 101, 102}));
    for (const auto& m : devices->list) {
        bool chosen = std::find(ids.begin(), ids.end(), m.id) != ids.end();
        EXPECT_EQ(m.properties.enabled, chosen) << m.id;
    }
}

TEST_F(ArSpace, WithEnoughMonitorsNothingIsCreatedAndTheUltrawideSizeIsFixed) {
    selectGlasses({monitor(1, 2560, 1080), monitor(2, 2560, 1080), monitor(3, 2560, 1080)});
    fake().script(stringify_reply("{}"));
    auto start = service->startFixedSetupArSpace(nvx::DisplayFixedSetupType::ultrawide219, {1920, 1080});
    wait(start);
    EXPECT_EQ(overlays, 0);
    EXPECT_TRUE(displays->added.empty());
    CliArgs args = lastCliArgs();
    ASSERT_EQ(args.initial_rendering_monitors.size(), 1u);
    EXPECT_EQ(args.initial_rendering_monitors[0].id, 2u);
    EXPECT_EQ(args.fixed_row_column, (std::pair<std::int32_t, std::int32_t>(1, 1)));
}

TEST_F(ArSpace, ADisplayThatFailsFourTimesStopsTheGridStart) {
    selectGlasses({monitor(1, 1920, 1080)});
    displays->failingAttempts = -1;
    auto start = service->startFixedSetupArSpace(nvx::DisplayFixedSetupType::single, {1920, 1080});
    wait(start);
    EXPECT_EQ(displays->added.size(), 4u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Failed to add display: Exception: Failed to add display");
    EXPECT_EQ(callsOf(kStringify), 0);
    EXPECT_TRUE(logged("Adding display: Virtual Desktop 1, attempt: 3"));
}

TEST_F(ArSpace, DisplaysThatDoNotShowUpInTimeStopTheGridStartWithTheCount) {
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080)});
    displays->listNewDisplays = false;
    auto start = service->startFixedSetupArSpace(nvx::DisplayFixedSetupType::g1x2, {1920, 1080});
    wait(start);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Exception: Failed to add required displays 2, found 1");
    EXPECT_TRUE(
        logged("Error starting fixed setup ArSpace, try again or try different display resolution \n"
               "Exception: Failed to add required displays 2, found 1"));
    EXPECT_EQ(callsOf(kStringify), 0);
}

TEST_F(ArSpace, ASavedSetupReusesMonitorsOfItsSizesNeverTheGlassesDisplayAndCreatesTheRest) {
    selectGlasses({monitor(1, 1920, 1080), monitor(2, 1920, 1080)});
    fake().script(stringify_reply("{}"));
    displays->failingAttempts = 1;  // with a window required, a failed attempt is tried again
    auto start = service->startWithDisplayCount(
        {"desk", {monitor(50, 1920, 1080), monitor(51, 1920, 1080), monitor(52, 2560, 1440)}});
    wait(start, 15s);
    EXPECT_TRUE(notices.empty()) << notices[0].text.toStdString();
    ASSERT_EQ(displays->added.size(), 3u);
    EXPECT_EQ(displays->added[1].config.width, 1920u);
    EXPECT_EQ(displays->added[2].config.width, 2560u);
    EXPECT_EQ(displays->added[2].config.height, 1440u);
    CliArgs args = lastCliArgs();
    EXPECT_EQ(args.ar_space_display_setup, "desk");
    EXPECT_FALSE(args.fixed_row_column);
    std::vector<std::uint32_t> ids;
    for (const auto& w : args.initial_rendering_monitors) ids.push_back(w.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 100, 101}));
    EXPECT_FALSE(devices->list[0].properties.enabled);
}

}  // namespace
