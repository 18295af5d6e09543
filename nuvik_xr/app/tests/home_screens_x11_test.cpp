// The first screens as a person meets them: the app's root screen under a private Xvfb (xcb), the
// scriptable library listing a pair of glasses, the computer's tools scripted; from the splash
// through the app information to home, the dashboard, the settings and back home.
#include <QApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "device_fixture.hpp"
#include "event_wait.hpp"
#include "foundation/system_tools.hpp"
#include "models/home_model.hpp"
#include "services/app_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "x11_app.hpp"

namespace device_tests {
namespace {

using nvx::waits::runUntil;
inline void settleFor(std::chrono::milliseconds time) {
    nvx::waits::settle(time);
}

using namespace std::chrono_literals;

struct AllPresent : nvx::SystemTools {
    QCoro::Task<nvx::ProgramResult> run(QString, QStringList) override {
        co_return nvx::ProgramResult{1, {}, {}};
    }
    void copyToClipboard(const QString&) override {}
    bool udevRulesInstalled(const QString&) override { return udev; }
    static inline bool udev = true;
    QString localAddress() override { return "10.1.2.3"; }
    QString installationFolder() override { return "/nonexistent"; }
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }
};

class HomeScreensX11 : public nvx::testing::OnXvfb<> {
  public:
    static void SetUpTestSuite() {
        if (!startOnXvfb(1280, 800, "nuvik_xr_home_x11_tests")) return;
        QCoreApplication::setApplicationVersion("1.2.0");
        nvx::LoggerService::instance().open(env->root());
        loop = new nn::qt::QtEventLoop;
        nvx::setSystemTools(std::make_unique<AllPresent>());

        bool ready = false;
        [](bool& done) -> QCoro::Task<> {
            co_await nn::NativeLib::instance().init(*loop, nn::fake_support::fake_options());
            fake().script("reply 12 " + devicesPayload({glasses("usb:1", 0x0424)}));
            auto& registry = nvx::ServiceRegistry::instance();
            co_await registry.put(std::make_unique<nvx::AppService>()).init();
            registry.put(std::make_unique<nvx::StorageService>()).open(nvx::preferencesFilePath());
            co_await registry.put(std::make_unique<nvx::NativeService>()).init(arSpace);
            done = true;
        }(ready);
        runUntil([&] { return ready; });
        if (!ready) return;
        runUntil([] { return !nvx::service<nvx::NativeService>().arDevices().empty(); });
        engine = new QQmlApplicationEngine;
        window = nvx::showWindow(*engine);
    }
    static QQuickItem* current() {
        auto* stack = window->findChild<QObject*>("appStack");
        return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    }
    static QString currentName() {
        auto* item = current();
        return item ? item->objectName() : QString();
    }
    static bool showing(const char* screen) {
        auto* stack = window->findChild<QObject*>("appStack");
        return currentName() == screen && !stack->property("busy").toBool();
    }
    // The visible items of this name on the current screen, in drawing order (a repeater's
    // items are its parent item's children, not its own).
    static std::vector<QQuickItem*> named(const char* name) {
        std::vector<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (item->objectName() == name) found.push_back(item);
            for (auto* child : item->childItems()) walk(child);
        };
        if (auto* screen = current()) walk(screen);
        return found;
    }
    static void click(QQuickItem* item) { QMetaObject::invokeMethod(item, "clicked"); }
    static QImage picture(const char* name) {
        std::filesystem::create_directories(NV_SCREENSHOT_DIR);
        settleFor(600ms);
        QImage image = window->grabWindow();
        EXPECT_TRUE(image.save(QString(NV_SCREENSHOT_DIR) + "/" + name));
        return image;
    }
    // The colour drawn just inside an item's left edge, halfway down (clear of its text).
    static QColor inside(const QImage& image, QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(12, item->height() / 2));
        const qreal dpr = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>(centre.x() * dpr), static_cast<int>(centre.y() * dpr));
    }

    static inline nn::qt::QtEventLoop* loop = nullptr;
    static inline RecordingArSpace arSpace;
};

TEST_F(HomeScreensX11, FirstRunThroughAppInfoToHomeTheDashboardAndBack) {
    // Everything present on the first run: the app information screen, with "Continue".
    ASSERT_TRUE(runUntil([] { return showing("AppInfoView"); })) << currentName().toStdString();
    ASSERT_EQ(named("appInfoContinue").size(), 1u);
    EXPECT_FALSE(nvx::service<nvx::StorageService>().isFirstTime());
    picture("nuvik_xr_app_info.png");
    click(named("appInfoContinue")[0]);

    // Home lists the glasses the library reports.
    ASSERT_TRUE(runUntil([] { return showing("HomeView"); }));
    auto buttons = named("deviceButton");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->property("text").toString(), "XREAL Air");
    EXPECT_TRUE(named("noGlasses").empty());
    ASSERT_EQ(named("deviceFreeButton").size(), 1u);
    EXPECT_EQ(named("deviceFreeButton")[0]->property("text").toString(), "Try Without Glasses");
    const QImage home = picture("nuvik_xr_home.png");
    // The device button is drawn in the strong violet, not the page's dark one.
    const QColor drawn = inside(home, buttons[0]);
    EXPECT_GT(drawn.blue(), 200) << drawn.name().toStdString();
    EXPECT_GT(drawn.blue(), drawn.green() + 100) << drawn.name().toStdString();

    // The settings: the remote switch changes home's bottom button.
    click(named("settingsButton")[0]);
    ASSERT_TRUE(runUntil([] { return showing("SettingsView"); }));
    auto remote = named("remoteDeviceSwitch");
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_FALSE(remote[0]->property("checked").toBool());
    picture("nuvik_xr_settings.png");
    remote[0]->setProperty("checked", true);
    QMetaObject::invokeMethod(remote[0], "toggled");
    EXPECT_TRUE(nvx::service<nvx::StorageService>().shouldUseRemoteDevice());
    click(named("settingsBack")[0]);
    ASSERT_TRUE(runUntil([] { return showing("HomeView"); }));
    EXPECT_EQ(named("deviceFreeButton")[0]->property("text").toString(), "Use With Remote");

    // Choosing the glasses: the dashboard, alone on the stack, with four cards.
    click(named("deviceButton")[0]);
    ASSERT_TRUE(runUntil([] { return showing("Dashboard"); }));
    EXPECT_EQ(window->findChild<QObject*>("appStack")->property("depth").toInt(), 1);
    auto cards = named("dashboardOption");
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[2]->property("title").toString(), "Game Mode");
    const QImage dashboard = picture("nuvik_xr_dashboard.png");
    EXPECT_FALSE(dashboard.isNull());

    // The quick-start card pushes the workspace for the device in basic mode.
    auto arrows = named("optionArrow");
    ASSERT_EQ(arrows.size(), 4u);
    click(arrows[0]);
    ASSERT_TRUE(runUntil([] { return showing("ArView"); }));
    EXPECT_EQ(current()->property("advancedSetup").toBool(), false);
    EXPECT_EQ(current()->property("device").toMap()["id"].toString(), "usb:1");
    click(named("backButton").at(0));
    ASSERT_TRUE(runUntil([] { return showing("Dashboard"); }));
    click(named("optionArrow")[1]);
    ASSERT_TRUE(runUntil([] { return showing("ArView"); }));
    EXPECT_EQ(current()->property("advancedSetup").toBool(), true);
    click(named("backButton").at(0));
    ASSERT_TRUE(runUntil([] { return showing("Dashboard"); }));
    click(named("optionArrow")[2]);
    ASSERT_TRUE(runUntil([] { return showing("GamingModeView"); }));
    auto* gameMode = current()->property("gameMode").value<QObject*>();
    ASSERT_NE(gameMode, nullptr);
    EXPECT_EQ(gameMode->property("title").toString(), "XREAL Air");
    click(named("backButton").at(0));
    ASSERT_TRUE(runUntil([] { return showing("Dashboard"); }));

    // Disconnecting goes home and clears the choice.
    click(named("disconnectButton")[0]);
    ASSERT_TRUE(runUntil([] { return showing("HomeView"); }));
    EXPECT_TRUE(runUntil([] { return !nvx::service<nvx::NativeService>().selectedDevice(); }));
}

TEST_F(HomeScreensX11, TheSplashHoldsTheUserWithACardPerMissingItem) {
    nvx::service<nvx::StorageService>().setIsFirstTime(false);  // the app information was seen
    AllPresent::udev = false;
    nvx::AppRouter::instance().go("SplashView", false);
    ASSERT_TRUE(runUntil([] { return showing("SplashView") && !named("permissionButton").empty(); }));
    auto buttons = named("permissionButton");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->property("text").toString(), "Install/Update USB Udev Rules");
    EXPECT_EQ(named("permissionsHeading").size(), 1u);
    EXPECT_EQ(named("refreshButton").size(), 1u);
    const QImage splash = picture("nuvik_xr_splash_cards.png");
    const QColor drawn = inside(splash, buttons[0]);
    EXPECT_GT(drawn.blue(), 200) << drawn.name().toStdString();  // the violet button
    EXPECT_GT(drawn.blue(), drawn.green() + 100) << drawn.name().toStdString();

    // Fixed outside the app, then back in the foreground: the splash leaves by itself.
    AllPresent::udev = true;
    QMetaObject::invokeMethod(current()->property("model").value<QObject*>(), "appResumed");
    EXPECT_TRUE(runUntil([] { return showing("HomeView"); }));
}

}  // namespace
}  // namespace device_tests
