// The game mode screen as a person sees it: the app's root screen under a private Xvfb with the
// xcb platform, the device service on the scriptable library, fusion events published as the
// library would send them, and pictures of the connecting, idle and calibrating cards.
#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <filesystem>

#include "../native/tests/fake_control.hpp"
#include "event_wait.hpp"
#include "foundation/app_router.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "gamemode/vrto3d_json_manager.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "services/app_service.hpp"
#include "services/ar_space_control.hpp"
#include "services/native_service.hpp"
#include "services/update_service.hpp"
#include "services/user_feedback_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "x11_app.hpp"

namespace {

using nvx::waits::runUntil;
using nvx::waits::settle;

using namespace std::chrono_literals;
namespace nn = nuvik_native;
using nuvik_native::fake_support::fake;

struct NoRenderer : nvx::ArSpaceControl {
    nvx::Observable<bool> connected{false};
    const nvx::Observable<bool>& arSpaceConnected() const override { return connected; }
    void stopArSpaceProcessIfRunning() override {}
    QCoro::Task<> sendMessageToArSpace(nn::ServerMessage) override { co_return; }
};

struct GameModeScreen : nvx::testing::OnXvfb<> {
    static void SetUpTestSuite() {
        if (!startOnXvfb(1280, 1000, "nuvik_xr_gamemode_x11_tests")) return;
        QCoreApplication::setApplicationVersion("1.2.0");
        nvx::LoggerService::instance().open(env->root());
        loop = new nn::qt::QtEventLoop;
        bool bound = false;
        [](bool& done) -> QCoro::Task<> {
            co_await nn::NativeLib::instance().init(*loop, nn::fake_support::fake_options());
            done = true;
        }(bound);
        ASSERT_TRUE(runUntil([&] { return bound; }));

        auto& registry = nvx::ServiceRegistry::instance();
        registry.put(std::make_unique<nvx::UserFeedbackService>());
        registry.put(std::make_unique<nvx::InAppUpdateService>());
        auto& version = registry.put(std::make_unique<nvx::AppService>());
        auto versionReady = version.init();
        registry.put(std::make_unique<nvx::StorageService>()).open(nvx::preferencesFilePath());
        auto& vrto3d = registry.put(std::make_unique<nvx::Vrto3dJsonManager>(
            QString::fromStdString((env->root() / "vrto3d").string())));
        auto vrto3dReady = vrto3d.init();
        ASSERT_TRUE(runUntil([&] { return vrto3dReady.isReady(); }));
        auto& native = registry.put(std::make_unique<nvx::NativeService>());
        auto ready = native.init(renderer);
        ASSERT_TRUE(runUntil([&] { return ready.isReady() && versionReady.isReady(); }));
        native.selectedDevice.set(nn::ArDevice{
            "usb:1", "XREAL Air 2 Pro", "Xreal", 0x3318, 0x0432, {nn::ArDeviceType::Kind::Xreal, {}}});

        engine = new QQmlApplicationEngine;
        nvx::registerViewTypes(*engine, version);
        engine->addImportPath("qrc:/");
        // The root screen's stack and its answer to the router, under a first screen to go back to.
        engine->loadData(R"(
            import QtQuick
            import QtQuick.Controls
            import QtQuick.Controls.Material
            import NuvikXR
            import NuvikXR.Services
            ApplicationWindow {
                width: 1024; height: 960; visible: true
                Material.theme: Material.Dark
                Material.primary: AppColors.violet600
                Material.accent: AppColors.lightViolet
                Material.foreground: AppColors.text
                background: Rectangle {
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: "#2E1065" }
                        GradientStop { position: 1.0; color: "#120626" }
                    }
                }
                StackView {
                    id: stack
                    objectName: "appStack"
                    anchors.fill: parent
                    initialItem: Item { objectName: "dashboardStandIn" }
                }
                Connections {
                    target: AppRouter
                    function onPushRequested(screen) { stack.push(Qt.resolvedUrl("qrc:/NuvikXR/" + screen + ".qml")) }
                }
            })",
                         QUrl("qrc:/gamemode_test_root.qml"));
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        ASSERT_NE(window, nullptr);
        nvx::AppRouter::instance().attach(window->findChild<QObject*>("appStack"));
    }
    static void TearDownTestSuite() {
        nvx::AppRouter::instance().attach(nullptr);
        OnXvfb::TearDownTestSuite();
    }
    // Each test opens the screen as the dashboard does (by name, pushed) and leaves it.
    void SetUp() override {
        OnXvfb::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        nvx::AppRouter::instance().push("GamingModeView");
        ASSERT_TRUE(runUntil([] { return find("GamingModeView") != nullptr; }));
    }

    static QImage picture(const char* name) {
        std::filesystem::create_directories(NV_SCREENSHOT_DIR);
        // The push's transition is over, then the progress bar's animation.
        auto* stack = find<QObject>("appStack");
        EXPECT_TRUE(runUntil([&] { return !stack->property("busy").toBool(); }));
        settle(700ms);
        QImage image = window->grabWindow();
        EXPECT_TRUE(image.save(QString(NV_SCREENSHOT_DIR) + "/" + name));
        return image;
    }
    // The colour a little inside the item's left edge, half way down.
    static QColor colourAt(const QImage& image, QQuickItem* item) {
        const QPointF point = item->mapToScene(QPointF(6, item->height() / 2));
        const qreal scale = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>(point.x() * scale), static_cast<int>(point.y() * scale));
    }
    template <class T = QQuickItem>
    static T* find(const char* name) {
        return window->findChild<T*>(name);
    }
    // The item of this name inside the card of that name.
    static QQuickItem* inCard(const char* card, const char* name) {
        auto* c = find(card);
        return c ? c->findChild<QQuickItem*>(name) : nullptr;
    }
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : "<missing>"; }
    static void publish(const nn::FusionEvent& event) {
        nvx::service<nvx::NativeService>().fusionEventStream.publish(event);
        QCoreApplication::processEvents();
    }

    static inline nn::qt::QtEventLoop* loop = nullptr;
    static inline NoRenderer renderer;
};

TEST_F(GameModeScreen, TheCardsShowTheConnectionTheCalibrationAndTheOutputs) {
    EXPECT_EQ(text(find("gameModeTitle")), "XREAL Air 2 Pro");
    EXPECT_EQ(text(find("statusChipText")), "Connecting..");
    EXPECT_TRUE(find("connectingBox")->isVisible());
    EXPECT_FALSE(find("idleBlock")->isVisible());
    EXPECT_EQ(text(inCard("steamVRCard", "cardTitle")), "SteamVR");
    EXPECT_EQ(text(inCard("steamVRCard", "cardSubtitle")), "127.0.0.1:4242");
    EXPECT_EQ(text(inCard("mouseCard", "cardSubtitle")), "Sensitivity: 2000.0");
    EXPECT_EQ(text(inCard("openTrackCard", "cardSubtitle")), "127.0.0.1:4242");
    EXPECT_TRUE(inCard("steamVRCard", "infoButton")->isVisible());
    EXPECT_FALSE(inCard("mouseCard", "infoButton")->isVisible());
    for (const char* card : {"steamVRCard", "mouseCard", "openTrackCard"})
        EXPECT_TRUE(text(inCard(card, "actionButton")).endsWith("Start")) << card;
    picture("nuvik_xr_gamemode_connecting.png");

    publish({nn::fusion::GlassConnected{"XREAL Air 2 Pro"}});
    EXPECT_EQ(text(find("statusChipText")), "Connected");
    EXPECT_FALSE(find("connectingBox")->isVisible());
    EXPECT_TRUE(find("notCalibratedLine")->isVisible());
    EXPECT_TRUE(text(find("calibrationButton")).endsWith("Start Calibration"));

    // The mouse card runs: its button turns red and says "Stop".
    QMetaObject::invokeMethod(inCard("mouseCard", "actionButton"), "clicked");
    EXPECT_TRUE(text(inCard("mouseCard", "actionButton")).endsWith("Stop"));
    const QImage idle = picture("nuvik_xr_gamemode.png");
    const QColor start = colourAt(idle, find("calibrationButton"));
    EXPECT_GT(start.green(), start.red() + 40) << "a green Start Calibration: " << start.name().toStdString();
    const QColor stop = colourAt(idle, inCard("mouseCard", "actionButton"));
    EXPECT_GT(stop.red(), stop.green() + 60) << "a red Stop: " << stop.name().toStdString();

    publish({nn::fusion::CalibrationStarted{true}});
    publish({nn::fusion::CalibrationProgress{0.4219}});
    EXPECT_TRUE(find("progressBlock")->isVisible());
    EXPECT_EQ(text(find("progressText")), "42%");
    EXPECT_DOUBLE_EQ(find("progressBar")->property("value").toDouble(), 0.4219);
    const QImage calibrating = picture("nuvik_xr_gamemode_calibrating.png");
    const QColor stopCalibration = colourAt(calibrating, find("stopCalibrationButton"));
    EXPECT_GT(stopCalibration.red(), stopCalibration.green() + 60) << stopCalibration.name().toStdString();

    publish({nn::fusion::CalibrationStarted{false}});
    publish({nn::fusion::Calibrated{true}});
    EXPECT_FALSE(find("notCalibratedLine")->isVisible());
    EXPECT_TRUE(text(find("calibrationButton")).endsWith("Reset Calibration"));

    // The edit badges open the settings dialogs; what they save shows on the cards and is stored.
    QMetaObject::invokeMethod(inCard("mouseCard", "editButton"), "clicked");
    ASSERT_TRUE(runUntil([] { return find<QObject>("mouseEventHandlerConfigEditDialog") != nullptr; }));
    auto* mouseDialog = find<QObject>("mouseEventHandlerConfigEditDialog");
    EXPECT_TRUE(runUntil([&] { return mouseDialog->property("opened").toBool(); }));
    EXPECT_DOUBLE_EQ(mouseDialog->property("config").toMap()["sensitivity"].toDouble(), 2000.0);
    picture("nuvik_xr_gamemode_mouse_dialog.png");
    const QVariant mouseSettings = QVariantMap{{"sensitivity", 1500.0}, {"invert", true}};
    QMetaObject::invokeMethod(mouseDialog, "save", Q_ARG(QVariant, mouseSettings));
    EXPECT_EQ(text(inCard("mouseCard", "cardSubtitle")), "Sensitivity: 1500.0");
    auto& store = nvx::service<nvx::StorageService>().store();
    EXPECT_EQ(store.value("mouseEventHandlerConfig").toString(), R"({"sensitivity":1500.0,"invert":true})");
    QMetaObject::invokeMethod(mouseDialog, "close");

    QMetaObject::invokeMethod(inCard("openTrackCard", "editButton"), "clicked");
    ASSERT_TRUE(runUntil([] { return find<QObject>("openTrackDialog") != nullptr; }));
    QPointer<QObject> openTrackDialog = find<QObject>("openTrackDialog");
    EXPECT_EQ(openTrackDialog->property("formTitle").toString(), "OpenTrack Configuration");
    auto settings = openTrackDialog->property("config").toMap();
    EXPECT_EQ(settings["port"].toInt(), 4242);
    settings["host"] = "localhost";
    settings["port"] = 5151;
    const QVariant openTrackSettings = settings;
    QMetaObject::invokeMethod(openTrackDialog, "save", Q_ARG(QVariant, openTrackSettings));
    EXPECT_EQ(text(inCard("openTrackCard", "cardSubtitle")), "localhost:5151");
    EXPECT_TRUE(runUntil([&] { return !openTrackDialog; })) << "saving closes the OpenTrack dialog";
    EXPECT_TRUE(store.value("openTrackConfig").toString().startsWith(R"({"host":"localhost","port":5151,)"));

    // Leaving the screen stops the driver.
    fake().wait_idle();
    const int before = fake().calls();
    QMetaObject::invokeMethod(find("backButton"), "clicked");
    ASSERT_TRUE(runUntil([] { return find("GamingModeView") == nullptr; }));
    EXPECT_TRUE(runUntil([&] {
        fake().wait_idle();
        for (int i = before; i < fake().calls(); ++i)
            if (fake().call_id(i) == 6) return true;
        return false;
    }));
}

TEST_F(GameModeScreen, TheFirstSteamVRStartOpensTheDriversConfigurationAndTheNextStartsTheStream) {
    // The first SteamVR "Start" opens the driver's configuration with the stream's settings;
    // what that screen saves comes back as the SteamVR settings.
    QMetaObject::invokeMethod(inCard("steamVRCard", "actionButton"), "clicked");
    ASSERT_TRUE(runUntil([] { return find<QObject>("vrto3dConfigManager") != nullptr; }));
    auto* vrScreen = find<QObject>("vrto3dConfigManager");
    EXPECT_EQ(vrScreen->property("steamVRConfig").toMap()["port"].toInt(), 4242);
    EXPECT_TRUE(nvx::service<nvx::StorageService>().isSteamVRConfigChecked());
    picture("nuvik_xr_gamemode_steamvr_config.png");
    auto steamVR = vrScreen->property("steamVRConfig").toMap();
    steamVR["port"] = 4343;
    const QVariant steamVRSettings = steamVR;
    QMetaObject::invokeMethod(vrScreen, "steamVRSettingsSaved", Q_ARG(QVariant, steamVRSettings));
    EXPECT_EQ(text(inCard("steamVRCard", "cardSubtitle")), "127.0.0.1:4343");
    QMetaObject::invokeMethod(vrScreen->findChild<QObject*>("backButton"), "clicked");
    ASSERT_TRUE(runUntil([] { return find<QObject>("vrto3dConfigManager") == nullptr; }));
    // The next press starts the stream, after the driver's file was written with its port.
    QMetaObject::invokeMethod(inCard("steamVRCard", "actionButton"), "clicked");
    EXPECT_TRUE(runUntil([] { return text(inCard("steamVRCard", "actionButton")).endsWith("Stop"); }));
    EXPECT_TRUE(std::filesystem::exists(env->root() / "vrto3d" / nvx::Vrto3dJsonManager::kFileName));

    QMetaObject::invokeMethod(find("backButton"), "clicked");
    ASSERT_TRUE(runUntil([] { return find("GamingModeView") == nullptr; }));
}

}  // namespace
