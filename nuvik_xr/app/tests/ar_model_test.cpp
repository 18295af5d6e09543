// The AR workspace as a person uses it: the app's root window under a private Xvfb, the device,
// monitor and renderer services on the scriptable companion library, and the stand-in renderer
// program as the real child. Plus the rules of the layouts, their previews and the texts.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../native/tests/fake_control.hpp"
#include "event_wait.hpp"
#include "foundation/app_router.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "models/ar_model.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "nuvik_native/records.hpp"
#include "services/analytics_service.hpp"
#include "services/app_service.hpp"
#include "services/ar_space_service.hpp"
#include "services/file_service.hpp"
#include "services/native_service.hpp"
#include "services/virtual_display_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/root_shot.hpp"
#include "x11_app.hpp"

namespace {

using nvx::waits::runUntil;
using nvx::waits::settle;

namespace fs = std::filesystem;
namespace nn = nuvik_native;
using nuvik_native::fake_support::fake;
using namespace std::chrono_literals;

// --- the rules, without a screen

TEST(QuickStartLayouts, ReadInDeclarationOrderWithTheirGrids) {
    const auto layouts = nvx::ArModel::instance().layouts();
    const std::vector<std::tuple<QString, QString, int, int>> expected{
        {"ultrawide219", "UltraWide 21:9", 1, 1},
        {"single", "Single", 1, 1},
        {"g1x2", "1x2", 1, 2},
        {"g1x3", "1x3", 1, 3},
        {"g2x1", "2x1", 2, 1},
        {"g2x2", "2x2", 2, 2},
        {"g2x3", "2x3", 2, 3},
        {"g3x2", "3x2", 3, 2},
        {"g3x1", "3x1", 3, 1},
        {"g3x3", "3x3", 3, 3}};
    ASSERT_EQ(layouts.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto map = layouts[static_cast<qsizetype>(i)].toMap();
        const auto& [name, display, rows, columns] = expected[i];
        EXPECT_EQ(map["name"].toString(), name);
        EXPECT_EQ(map["displayName"].toString(), display);
        EXPECT_EQ(map["rows"].toInt(), rows) << name.toStdString();
        EXPECT_EQ(map["columns"].toInt(), columns) << name.toStdString();
    }
}

TEST(QuickStartLayouts, PreviewsTileTheCanvasAndTheUltraWideIsCentredAndClamped) {
    using nvx::DisplayFixedSetupType;
    using R = nvx::PreviewRect;
    struct Case {
        DisplayFixedSetupType layout;
        double w, h;
        std::vector<R> rects;
    };
    const double uw = 2.33 * 80;  // 186.4
    const Case cases[] = {
        {DisplayFixedSetupType::ultrawide219, 160, 80, {{0, 0, 160, 80}}},
        {DisplayFixedSetupType::ultrawide219, 400, 80, {{(400 - uw) / 2, 0, uw, 80}}},
        {DisplayFixedSetupType::single, 120, 80, {{0, 0, 120, 80}}},
        // Three stacked: rows go down.
        {DisplayFixedSetupType::g3x1, 120, 90, {{0, 0, 120, 30}, {0, 30, 120, 30}, {0, 60, 120, 30}}},
        // Three side by side: columns go right.
        {DisplayFixedSetupType::g1x3, 120, 80, {{0, 0, 40, 80}, {40, 0, 40, 80}, {80, 0, 40, 80}}},
        {DisplayFixedSetupType::g2x3,
         120,
         80,
         {{0, 0, 40, 40},
          {40, 0, 40, 40},
          {80, 0, 40, 40},
          {0, 40, 40, 40},
          {40, 40, 40, 40},
          {80, 40, 40, 40}}},
        // No canvas, no cells.
        {DisplayFixedSetupType::g2x2, 0, 80, {}},
        {DisplayFixedSetupType::g2x2, std::nan(""), 80, {}},
        {DisplayFixedSetupType::ultrawide219, 160, INFINITY, {}},
    };
    for (const auto& c : cases) {
        const auto rects = nvx::previewRects(c.layout, c.w, c.h);
        ASSERT_EQ(rects.size(), c.rects.size()) << nvx::name(c.layout) << " " << c.w << "x" << c.h;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_NEAR(rects[i].x, c.rects[i].x, 1e-9) << nvx::name(c.layout) << " " << i;
            EXPECT_NEAR(rects[i].y, c.rects[i].y, 1e-9) << nvx::name(c.layout) << " " << i;
            EXPECT_NEAR(rects[i].width, c.rects[i].width, 1e-9) << nvx::name(c.layout) << " " << i;
            EXPECT_NEAR(rects[i].height, c.rects[i].height, 1e-9) << nvx::name(c.layout) << " " << i;
        }
    }
}

TEST(QuickStartLayouts, MonitorLinesAndHintKeys) {
    EXPECT_EQ(nvx::monitorLine(1920, 1080, 60), "1920x1080 @ 60.0Hz");
    EXPECT_EQ(nvx::monitorLine(2560, 1440, 143.5), "2560x1440 @ 143.5Hz");
    EXPECT_EQ(nvx::monitorLine(1920, 1080, 59.94), "1920x1080 @ 59.94Hz");
    EXPECT_EQ(nvx::monitorLine(800, 600, 0), "800x600 @ 0.0Hz");
    // The library hands rates over as 32-bit floats: they print as the rates they stand for.
    EXPECT_EQ(nvx::monitorLine(2560, 1440, static_cast<double>(143.9f)), "2560x1440 @ 143.9Hz");
    EXPECT_EQ(nvx::monitorLine(1920, 1080, static_cast<double>(59.94f)), "1920x1080 @ 59.94Hz");
    EXPECT_EQ(nvx::monitorLine(1920, 1080, static_cast<double>(144.0f)), "1920x1080 @ 144.0Hz");
    EXPECT_EQ(nvx::calibrateDialogKey(std::nullopt), "calibrate_null");
    EXPECT_EQ(nvx::calibrateDialogKey(nn::ArDevice{"1", "Air", "Xreal", 0x3318, 0x0424, {}}),
              "calibrate_13080");
}

// --- the screens

const std::string kFakeDir = std::string(NV_BIN_DIR) + "/fake";
constexpr int kSendEvent = 24;
constexpr int kStringify = 39;
constexpr std::uint16_t kVendor = 0x3318;
constexpr std::uint16_t kProduct = 0x0424;

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (auto b : bytes) out += fmt::format("{:02x}", b);
    return out;
}
std::string hexText(const std::string& text) {
    return hex(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string windowsReply(const std::vector<nn::RenderingWindow>& windows) {
    return "reply 43 " + hex(nuvikcore::success_reply([&](records::wire::Writer& w) {
               w.count(windows.size());
               for (const auto& window : windows) nn::codec::write(w, window);
           }));
}
std::string stringifyReply(const std::string& json) {
    auto n = static_cast<std::uint32_t>(json.size());
    return fmt::format("reply 39 00 01 {:02x}{:02x}{:02x}{:02x}{}", n & 0xff, (n >> 8) & 0xff,
                       (n >> 16) & 0xff, n >> 24, hexText(json));
}
std::string messageItem(const nn::ClientMessage& m) {
    records::wire::VectorSink sink;
    records::wire::Writer w(sink);
    nn::codec::write(w, m);
    return "item 21 00 " + hex(sink.bytes());
}

nn::RenderingWindow monitor(std::uint32_t id, std::string friendly, bool primary = false,
                            double refresh = 60) {
    nn::RenderingWindow w;
    w.id = id;
    w.name = "OUT-" + std::to_string(id);
    w.friendly_name = std::move(friendly);
    w.width = 1920;
    w.height = 1080;
    w.window_type = nn::RenderingWindowType::display(0, static_cast<float>(refresh), primary);
    w.properties = {false, nn::Resolution::R1080p, nn::Fps::F60};
    return w;
}
nn::ArDevice glasses(std::uint16_t vendor = kVendor, std::uint16_t product = kProduct) {
    return nn::ArDevice{"usb:" + std::to_string(product),   "XREAL Air", "Xreal", vendor, product,
                        {nn::ArDeviceType::Kind::Xreal, {}}};
}
// The glasses' display, a primary monitor and two more of the same size.
std::vector<nn::RenderingWindow> desk() {
    return {monitor(1, "Glasses"), monitor(2, "Main", true), monitor(3, "Side", false, 143.5),
            monitor(4, "Top")};
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t times = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++times;
    return times;
}

template <class T>
void finish(QCoro::Task<T>& task) {
    runUntil([&] { return task.isReady(); });
    ASSERT_TRUE(task.isReady());
}

struct Dialog {
    int id;
    QString title, message, cancel, confirm;
};

struct ArWorkspace : nvx::testing::OnXvfb<> {
    static void SetUpTestSuite() {
        if (!startOnXvfb(1280, 1000, "nuvik_xr_ar_views_tests")) return;
        ::setenv("FAKE_RENDERER_ARGS", (env->root() / "args.txt").c_str(), 1);
        QCoreApplication::setApplicationVersion("1.2.0");
        loop = new nn::qt::QtEventLoop;
        auto bound = nn::NativeLib::instance().init(*loop, nn::fake_support::fake_options(kFakeDir));
        runUntil([&] { return bound.is_ready(); });
        bound.get();
        nvx::LoggerService::instance().open(env->root());

        auto& registry = nvx::ServiceRegistry::instance();
        auto& version = registry.put(std::make_unique<nvx::AppService>());
        auto a = version.init();
        auto& files = registry.put(std::make_unique<nvx::FileService>("fake_renderer"));
        auto b = files.init();
        runUntil([&] { return a.isReady() && b.isReady(); });
        registry.put(std::make_unique<nvx::StorageService>()).open(nvx::preferencesFilePath());
        auto c = registry.put(std::make_unique<nvx::AnalyticsService>()).init();
        finish(c);
        auto d = registry.put(std::make_unique<nvx::ArSpaceService>()).init();
        finish(d);
        arSpace = &registry.get<nvx::ArSpaceService>();
        fake().script(windowsReply(desk()));
        auto e = registry.put(std::make_unique<nvx::NativeService>()).init(*arSpace);
        finish(e);
        native = &registry.get<nvx::NativeService>();
        registry.put(std::make_unique<nvx::VirtualDisplayService>(*arSpace)).init(*native);

        QObject::connect(&nvx::UI::instance(), &nvx::UI::noticeShown,
                         [](int id, const QString& kind, const QString& text) {
                             notices.push_back(kind + ": " + text);
                             nvx::UI::instance().noticeClosed(id);
                         });
        QObject::connect(&nvx::UI::instance(), &nvx::UI::dialogShown,
                         [](int id, const QString& title, const QString& message, const QString& cancel,
                            const QString& confirm) {
                             dialogs.push_back({id, title, message, cancel, confirm});
                         });
        QObject::connect(arSpace, &nvx::ArSpaceService::arSpaceProcessEnded, [](qint64, int) { ++ended; });

        engine = new QQmlApplicationEngine;
        nvx::registerViewTypes(*engine, version);
        engine->load(QUrl("qrc:/NuvikXR/Main.qml"));
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        if (!window) return;
        window->resize(1100, 1000);
        window->show();
        // The stack without the splash and its checks.
        evaluate(
            "AppRouter.attach(stack); stack.replace(null, Qt.resolvedUrl('HomeView.qml'), {}, "
            "StackView.Immediate)");
        runUntil([] { return find("HomeView") != nullptr; });
    }
    void SetUp() override {
        OnXvfb::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        notices.clear();
        dialogs.clear();
        auto& storage = nvx::service<nvx::StorageService>();
        storage.store().clear();
        native->monitors.set(desk());
        native->selectedDisplay.set(std::nullopt);
        native->arDevices.set({glasses()});
        native->selectedDevice.set(glasses());
    }
    void TearDown() override {
        if (!x->ok() || !window) return;
        for (const auto& d : dialogs) nvx::UI::instance().closeDialog(d.id);
        nvx::AppRouter::instance().go("HomeView", false);
        runUntil([] { return find("ArView") == nullptr && !arSpace->isRunning(); });
        EXPECT_FALSE(arSpace->isRunning());
        // The renderer's end lowers the flags; a connection the test made up is ended too.
        receive(nn::ClientMessage::of(nn::ClientMessage::Kind::Disconnected));
        runUntil([] { return !arSpace->connectedNow() && !arSpace->connectingNow(); });
        fake().wait_idle();
        EXPECT_EQ(fake().faults(), 0);
    }

    static QVariant evaluate(const QString& code) {
        QQmlExpression expression(qmlContext(window), window, code);
        QVariant value = expression.evaluate();
        if (expression.hasError()) ADD_FAILURE() << expression.error().toString().toStdString();
        return value;
    }
    // The workspace as the dashboard opens it; without a device handed over it takes the chosen one.
    static QQuickItem* openWorkspace(bool advanced, bool handOver = true) {
        evaluate(
            QString("stack.push(Qt.resolvedUrl('ArView.qml'), {%1advancedSetup: %2}, StackView.Immediate)")
                .arg(handOver ? "device: DeviceModel.selectedDevice, " : "", advanced ? "true" : "false"));
        runUntil([] { return find("ArView") != nullptr; });
        settle(50ms);
        return find<QQuickItem>("ArView");
    }
    // Through the item tree too: a repeater's rows are not its QObject children.
    static QQuickItem* findItem(QQuickItem* item, const QString& name) {
        if (item->objectName() == name) return item;
        for (auto* child : item->childItems())
            if (auto* found = findItem(child, name)) return found;
        return nullptr;
    }
    template <class T = QObject>
    static T* find(const char* name) {
        if (auto* object = window->findChild<T*>(name)) return object;
        return qobject_cast<T*>(findItem(window->contentItem(), name));
    }
    static bool visible(const char* name) {
        auto* item = find<QQuickItem>(name);
        return item && item->isVisible();
    }
    static QString text(const char* name) {
        auto* item = find(name);
        return item ? item->property("text").toString() : QString("<missing>");
    }
    static void click(const char* name) {
        auto* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        QMetaObject::invokeMethod(item, "clicked");
    }
    static void receive(const nn::ClientMessage& m) {
        fake().script(messageItem(m));
        fake().wait_idle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    static int callsOf(int id) {
        fake().wait_idle();
        int n = 0;
        for (int i = 0; i < fake().calls(); ++i) n += fake().call_id(i) == id;
        return n;
    }
    static nn::CliArgs lastCliArgs() {
        fake().wait_idle();
        for (int i = fake().calls() - 1; i >= 0; --i) {
            if (fake().call_id(i) != kStringify) continue;
            auto bytes = fake().call_args(i);
            records::wire::Reader r(bytes);
            return nn::codec::read<::records::CliArgs>(r);
        }
        throw std::runtime_error("no stringify call");
    }
    static std::string log() {
        std::ifstream in(env->root() / nvx::kLogFileName);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Presses the button of the last dialog with this title.
    static void answer(const QString& title, bool confirm) {
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
            if (it->title == title) {
                nvx::UI::instance().dialogButton(it->id, confirm);
                return;
            }
        ADD_FAILURE() << "no dialog " << title.toStdString();
    }
    static bool noticed(const QString& text) {
        return std::find(notices.begin(), notices.end(), text) != notices.end();
    }

    static inline nn::qt::QtEventLoop* loop = nullptr;
    static inline nvx::ArSpaceService* arSpace = nullptr;
    static inline nvx::NativeService* native = nullptr;
    static inline std::vector<QString> notices;
    static inline std::vector<Dialog> dialogs;
    static inline int ended = 0;
};

TEST_F(ArWorkspace, ChoosingTheGlassesDisplayRemembersItForTheModelAndTheSubtitleForgetsIt) {
    auto& storage = nvx::service<nvx::StorageService>();
    fake().script(windowsReply(desk()));  // the display choice reads the monitors again
    auto* screen = openWorkspace(false, false);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(text("arViewTitle"), "XREAL Air connected");
    ASSERT_TRUE(runUntil([] { return visible("displaySelection"); }));
    EXPECT_FALSE(visible("glassesConnected"));
    EXPECT_FALSE(visible("arSpaceDesktopLine"));
    // Every monitor is offered, the primary one with its chip.
    ASSERT_TRUE(runUntil([] { return find("monitorRow_4") != nullptr; }));
    auto* side = find("monitorRow_3");
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->property("title").toString(), "Side");
    EXPECT_EQ(side->property("subtitle").toString(), "1920x1080 @ 143.5Hz");
    EXPECT_EQ(find("monitorRow_1")->property("subtitle").toString(), "1920x1080 @ 60.0Hz");
    int chips = 0;
    for (const char* row : {"monitorRow_1", "monitorRow_2", "monitorRow_3", "monitorRow_4"})
        chips += findItem(find<QQuickItem>(row), "primaryChip")->isVisible();
    EXPECT_EQ(chips, 1);
    // The usage event of the workspace marks the brand as seen.
    EXPECT_TRUE(storage.isLogged("brand_Xreal"));

    click("monitorRow_1");
    ASSERT_TRUE(runUntil([] { return visible("glassesConnected"); }));
    EXPECT_EQ(storage.getSelectedDisplayId(kProduct), 1);
    EXPECT_EQ(storage.store().value("glasses_1060").toInt(), 1);
    EXPECT_EQ(native->selectedDisplay()->id, 1u);
    EXPECT_EQ(text("arSpaceDesktopLine"), "ArSpace Desktop: Glasses");
    EXPECT_FALSE(visible("displaySelection"));
    // Basic mode, as the quick-start card asked; the mode is stored.
    EXPECT_TRUE(visible("basicSetup"));
    EXPECT_FALSE(storage.isAdvancedSetup());

    fake().script(windowsReply(desk()));
    click("arSpaceDesktopLine");
    ASSERT_TRUE(runUntil([] { return visible("displaySelection"); }));
    EXPECT_EQ(storage.getSelectedDisplayId(kProduct), std::nullopt);
    EXPECT_FALSE(native->selectedDisplay());
}

TEST_F(ArWorkspace, ARememberedDisplayOpensTheSetupAndAnAbsentOneTheChoiceAndModelsRememberApart) {
    auto& storage = nvx::service<nvx::StorageService>();
    storage.setSelectedDisplayId(kProduct, 3);
    storage.setSelectedDisplayId(0x0428, 99);  // another model's display, not connected now
    openWorkspace(true);
    ASSERT_TRUE(runUntil([] { return visible("glassesConnected"); }));
    EXPECT_EQ(text("arSpaceDesktopLine"), "ArSpace Desktop: Side");
    EXPECT_TRUE(visible("advancedSetup"));
    EXPECT_TRUE(storage.isAdvancedSetup());
    // Back out, and open it for the other model.
    click("backButton");
    ASSERT_TRUE(runUntil([] { return find("ArView") == nullptr; }));
    native->selectedDisplay.set(std::nullopt);
    native->arDevices.set({glasses(kVendor, 0x0428)});
    native->selectedDevice.set(glasses(kVendor, 0x0428));
    fake().script(windowsReply(desk()));
    openWorkspace(false);
    ASSERT_TRUE(runUntil([] { return visible("displaySelection"); }));
    EXPECT_EQ(storage.getSelectedDisplayId(kProduct), 3);
}

TEST_F(ArWorkspace, LayoutsAreChosenAndStoredAndTheModeSwitchIsStored) {
    auto& storage = nvx::service<nvx::StorageService>();
    storage.setSelectedDisplayId(kProduct, 1);
    openWorkspace(false);
    ASSERT_TRUE(runUntil([] { return visible("basicSetup"); }));
    // A fresh installation: "Single".
    EXPECT_TRUE(find("layoutTile_single")->property("selected").toBool());
    EXPECT_EQ(find("layoutTile_ultrawide219")->property("displayName").toString(), "UltraWide 21:9");
    EXPECT_EQ(find("layoutTile_g3x1")->property("displayName").toString(), "3x1");
    QMetaObject::invokeMethod(find("basicSetup"), "selectLayout", Q_ARG(QVariant, "g2x2"));
    EXPECT_EQ(storage.store().value("selectedLayout").toString(), "g2x2");
    EXPECT_TRUE(find("layoutTile_g2x2")->property("selected").toBool());
    EXPECT_FALSE(find("layoutTile_single")->property("selected").toBool());

    click("advancedButton");
    ASSERT_TRUE(runUntil([] { return visible("advancedSetup"); }));
    EXPECT_TRUE(storage.isAdvancedSetup());
    click("basicButton");
    ASSERT_TRUE(runUntil([] { return visible("basicSetup"); }));
    EXPECT_FALSE(storage.isAdvancedSetup());
    // Reopened: the 2x2 tile again. A stored name of no layout, or of another kind, is "Single".
    EXPECT_TRUE(find("layoutTile_g2x2")->property("selected").toBool());
    storage.store().setValue("selectedLayout", "g4x4");
    EXPECT_EQ(nvx::ArModel::instance().selectedLayout(), "single");
    storage.store().setValue("selectedLayout", 7);
    EXPECT_EQ(nvx::ArModel::instance().selectedLayout(), "single");
}

TEST_F(ArWorkspace, TheQuickStartLaunchesTheFixedGridThenConnectsCalibratesAndDisconnectsHome) {
    auto& storage = nvx::service<nvx::StorageService>();
    storage.setSelectedDisplayId(kProduct, 1);
    openWorkspace(false);
    ASSERT_TRUE(runUntil([] { return visible("basicSetup"); }));
    EXPECT_EQ(text("connectArSpaceButton"), "Launch");
    EXPECT_TRUE(visible("addDesktopButton"));
    EXPECT_TRUE(visible("removeAllButton"));
    EXPECT_TRUE(visible("immersiveButton"));
    EXPECT_FALSE(visible("pickTargetButton"));
    EXPECT_FALSE(visible("enterArSpaceButton"));
    EXPECT_FALSE(visible("calibrateButton"));
    QMetaObject::invokeMethod(find("basicSetup"), "selectLayout", Q_ARG(QVariant, "g3x1"));

    // The first launch shows the calibration hint; the launch waits for it.
    const int stringifies = callsOf(kStringify);
    fake().script(stringifyReply(R"({"fixed":true})"));
    click("connectArSpaceButton");
    ASSERT_TRUE(runUntil([] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs.back().title, "Calibrate");
    EXPECT_EQ(dialogs.back().cancel, "Don't show again");
    EXPECT_NE(log().find("Unique key: calibrate_13080"), std::string::npos);
    settle(100ms);
    EXPECT_EQ(callsOf(kStringify), stringifies);
    answer("Calibrate", true);  // "Ok"
    ASSERT_TRUE(runUntil([] { return arSpace->isRunning(); }));
    const auto args = lastCliArgs();
    ASSERT_TRUE(args.fixed_row_column);
    EXPECT_EQ(args.fixed_row_column->first, 3);
    EXPECT_EQ(args.fixed_row_column->second, 1);
    ASSERT_EQ(args.initial_rendering_monitors.size(), 3u);
    EXPECT_EQ(args.monitor->id, 1u);
    // Starting: a spinner in place of the label.
    EXPECT_TRUE(arSpace->connectingNow());
    EXPECT_EQ(text("connectArSpaceButton"), "");
    EXPECT_TRUE(visible("connectingIndicator"));

    receive(nn::ClientMessage::of(nn::ClientMessage::Kind::Connected));
    ASSERT_TRUE(runUntil([] { return visible("enterArSpaceButton"); }));
    EXPECT_EQ(text("connectArSpaceButton"), "Disconnect");
    EXPECT_TRUE(visible("calibrateButton"));
    EXPECT_FALSE(visible("connectingIndicator"));

    // "Enter ArSpace" moves the cursor into the renderer.
    int sent = callsOf(kSendEvent);
    click("enterArSpaceButton");
    EXPECT_TRUE(runUntil([&] { return callsOf(kSendEvent) == sent + 1; }));
    // "Calibrate" asks first; "Continue" starts it.
    click("calibrateButton");
    ASSERT_TRUE(runUntil([] { return dialogs.back().confirm == "Continue"; }));
    EXPECT_EQ(dialogs.back().title, "Calibrate");
    EXPECT_EQ(dialogs.back().message, "Please keep your glasses on flat surface");
    EXPECT_EQ(dialogs.back().cancel, "Cancel");
    sent = callsOf(kSendEvent);
    nvx::UI::instance().dialogButton(dialogs.back().id, true);
    EXPECT_TRUE(runUntil([&] { return callsOf(kSendEvent) == sent + 1; }));

    receive(nn::ClientMessage::of(nn::ClientMessage::Kind::CalibrationStarted));
    ASSERT_TRUE(runUntil([] { return visible("calibratingBanner"); }));
    fs::create_directories(NV_SCREENSHOT_DIR);
    settle(400ms);
    const fs::path png = fs::path(NV_SCREENSHOT_DIR) / "nuvik_xr_ar_workspace_basic.png";
    auto shot = testsupport::take_root_shot(*x, png);
    ASSERT_FALSE(shot.empty());
    // The page background is the app's violet, not a blank screen.
    auto corner = shot.at(4, 4);
    EXPECT_GT(corner.r + corner.g + corner.b, 30);
    EXPECT_GT(corner.b, corner.g) << corner.r << "," << corner.g << "," << corner.b;
    // The orange outline of the chosen tile is on screen.
    auto* tile = find<QQuickItem>("layoutTile_g3x1");
    ASSERT_NE(tile, nullptr);
    const QPointF topLeft = tile->mapToScene(QPointF(1, tile->height() / 2));
    const QPoint onScreen = window->mapToGlobal(topLeft.toPoint());
    auto edge = shot.at(onScreen.x(), onScreen.y());
    EXPECT_GT(edge.r, 200) << edge.r << "," << edge.g << "," << edge.b;
    EXPECT_GT(edge.r, edge.b + 100) << edge.r << "," << edge.g << "," << edge.b;
    receive(nn::ClientMessage::of(nn::ClientMessage::Kind::CalibrationComplete));
    ASSERT_TRUE(runUntil([] { return !visible("calibratingBanner"); }));
    EXPECT_TRUE(noticed("success: Calibration completed"));

    // "Disconnect" takes the user home; the workspace's end stops the renderer.
    click("disconnectButton");
    ASSERT_TRUE(runUntil([] { return find("HomeView") != nullptr && find("ArView") == nullptr; }));
    EXPECT_TRUE(runUntil([] { return !arSpace->isRunning(); }));
    EXPECT_TRUE(runUntil([] { return !native->selectedDevice(); }));
    // Once: the selection cleared after the press does not send the user home again.
    settle(200ms);
    EXPECT_EQ(count(log(), "Disconnecting Device XREAL Air"), 1u) << log();
    EXPECT_EQ(std::count(notices.begin(), notices.end(), QString("error: ArSpace disconnected")), 0);
}

TEST_F(ArWorkspace, TheCalibrationHintComesOncePerVendorAfterDontShowAgainAndTheLaunchGoesOnEitherWay) {
    auto& storage = nvx::service<nvx::StorageService>();
    storage.setSelectedDisplayId(kProduct, 1);
    openWorkspace(false);
    ASSERT_TRUE(runUntil([] { return visible("basicSetup"); }));
    // No renderer text is made here (the conversion fails), so each launch ends at once.
    int launches = callsOf(kStringify);
    click("connectArSpaceButton");
    ASSERT_TRUE(runUntil([] { return dialogs.size() == 1; }));
    answer("Calibrate", false);  // "Don't show again"
    ASSERT_TRUE(runUntil([&] { return callsOf(kStringify) == launches + 1; }));
    EXPECT_FALSE(storage.canShowInfoDialog("calibrate_13080"));
    ASSERT_TRUE(runUntil([] { return !arSpace->connectingNow(); }));

    click("connectArSpaceButton");
    ASSERT_TRUE(runUntil([&] { return callsOf(kStringify) == launches + 2; }));
    EXPECT_EQ(dialogs.size(), 1u);
    ASSERT_TRUE(runUntil([] { return !arSpace->connectingNow(); }));

    native->arDevices.set({glasses(0x35ca, kProduct), glasses()});
    native->selectedDevice.set(glasses(0x35ca, kProduct));
    click("connectArSpaceButton");
    ASSERT_TRUE(runUntil([] { return dialogs.size() == 2; }));
    EXPECT_NE(log().find("Unique key: calibrate_13770"), std::string::npos);
}

TEST_F(ArWorkspace, TheLaunchTooltipComesFirstAndTheAdvancedOneAfterIt) {
    auto& storage = nvx::service<nvx::StorageService>();
    storage.setSelectedDisplayId(kProduct, 1);
    openWorkspace(false);
    ASSERT_TRUE(runUntil([] { return visible("basicSetup"); }));
    auto tips = [] {
        std::vector<QObject*> open;
        for (auto* tip : window->findChildren<QObject*>("firstRunTooltip"))
            if (tip->property("opened").toBool()) open.push_back(tip);
        return open;
    };
    ASSERT_TRUE(runUntil([&] { return tips().size() == 1; }, 5s));
    EXPECT_EQ(tips()[0]->property("text").toString(), "After setting up, click on button to launch ArSpace");
    QMetaObject::invokeMethod(tips()[0], "close");
    ASSERT_TRUE(runUntil([&] {
        auto open = tips();
        return open.size() == 1 &&
               open[0]->property("text").toString() == "Click to switch to advanced setup";
    }));
    EXPECT_FALSE(storage.canShowTooltip("connect_ar_space_button"));
    QMetaObject::invokeMethod(tips()[0], "close");
    EXPECT_TRUE(runUntil([&] { return tips().empty() && !storage.canShowTooltip("advanced_button"); }));
}

TEST_F(ArWorkspace, TheConnectButtonStopsAStartAndKeepsARendererWithNothingElseToShow) {
    auto& storage = nvx::service<nvx::StorageService>();
    storage.setSelectedDisplayId(kProduct, 1);
    storage.setShowInfoDialog("calibrate_13080");  // "Don't show again" was chosen earlier
    openWorkspace(false);
    ASSERT_TRUE(runUntil([] { return visible("basicSetup"); }));
    // Not connected: "Enter ArSpace" sends nothing.
    int sent = callsOf(kSendEvent);
    nvx::ArModel::instance().enterArSpace();
    EXPECT_TRUE(runUntil([] { return noticed("error: ArSpace is not connected"); }));
    EXPECT_EQ(callsOf(kSendEvent), sent);

    // No hint for this vendor any more: the press launches at once.
    fake().script("hold 39");
    click("connectArSpaceButton");
    ASSERT_TRUE(runUntil([] { return arSpace->connectingNow(); }));
    EXPECT_TRUE(dialogs.empty());
    // Pressed again while starting: the start ends.
    click("connectArSpaceButton");
    EXPECT_TRUE(runUntil([] { return noticed("error: ArSpace disconnected"); }));
    fake().script("release 39");
    EXPECT_TRUE(runUntil([] { return !arSpace->connectingNow(); }));

    // Connected with nothing but the glasses' display: the renderer is left running.
    fake().script(stringifyReply("{}"));
    click("connectArSpaceButton");
    ASSERT_TRUE(runUntil([] { return arSpace->isRunning(); }));
    receive(nn::ClientMessage::of(nn::ClientMessage::Kind::Connected));
    ASSERT_TRUE(runUntil([] { return text("connectArSpaceButton") == "Disconnect"; }));
    native->monitors.set({monitor(1, "Glasses")});
    click("connectArSpaceButton");
    EXPECT_TRUE(runUntil([] { return noticed("error: Please add a desktop first"); }));
    settle(100ms);
    EXPECT_TRUE(arSpace->isRunning());

    // Switching the mode keeps it running; going back from the workspace ends it.
    native->monitors.set(desk());
    click("advancedButton");
    ASSERT_TRUE(runUntil([] { return visible("advancedSetup"); }));
    settle(100ms);
    EXPECT_TRUE(arSpace->isRunning());
    click("backButton");
    ASSERT_TRUE(runUntil([] { return find("ArView") == nullptr; }));
    EXPECT_TRUE(runUntil([] { return !arSpace->isRunning(); }));
    EXPECT_TRUE(runUntil([] { return !arSpace->connectedNow(); }));
}

TEST_F(ArWorkspace, GlassesThatGoAwayTakeTheUserHomeOnceAndStopTheRenderer) {
    auto& storage = nvx::service<nvx::StorageService>();
    storage.setSelectedDisplayId(kProduct, 1);
    storage.setShowInfoDialog("calibrate_13080");
    openWorkspace(false);
    ASSERT_TRUE(runUntil([] { return visible("basicSetup"); }));
    fake().script(stringifyReply("{}"));
    click("connectArSpaceButton");
    ASSERT_TRUE(runUntil([] { return arSpace->isRunning(); }));

    native->selectedDevice.set(std::nullopt);  // unplugged
    ASSERT_TRUE(runUntil([] { return find("HomeView") != nullptr && find("ArView") == nullptr; }));
    EXPECT_TRUE(runUntil([] { return !arSpace->isRunning(); }));
    settle(200ms);
    std::string text = log();
    EXPECT_NE(text.find("Selected device disconnected"), std::string::npos);
    EXPECT_EQ(count(text, "Disconnecting Device"), 1u) << text;
}

}  // namespace
