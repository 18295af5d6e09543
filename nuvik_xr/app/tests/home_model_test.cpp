// The splash's checks, the home screen's choices, the dashboard's cards and the settings, on
// the scriptable library with the computer's tools scripted.
#include <QGuiApplication>

#include <map>

#include "device_fixture.hpp"
#include "foundation/errors.hpp"
#include "foundation/system_tools.hpp"
#include "models/home_model.hpp"
#include "models/splash_model.hpp"

namespace device_tests {
namespace {

using namespace std::chrono_literals;

enum : int { kHasAccessibility = 50, kRequestAccessibility = 62, kCheckDriver = 29 };

std::string boolReply(int id, bool value) {
    return "reply " + std::to_string(id) + " " +
           payload([&](records::wire::Writer& w) { w.boolean(value); }) + "\n";
}

struct FakeTools : nvx::SystemTools {
    std::map<QString, nvx::ProgramResult> results;  // by program; a program without one cannot start
    std::vector<QStringList> runs;                  // program first
    QString clipboard;
    bool udev = true;
    QString address = "192.168.1.20";
    QString folder;
    std::vector<std::chrono::milliseconds> sleeps;

    QCoro::Task<nvx::ProgramResult> run(QString program, QStringList arguments) override {
        runs.push_back(QStringList{program} + arguments);
        auto it = results.find(program);
        if (it == results.end()) throw std::runtime_error("Cannot start " + program.toStdString());
        co_return it->second;
    }
    void copyToClipboard(const QString& text) override { clipboard = text; }
    bool udevRulesInstalled(const QString&) override { return udev; }
    QString localAddress() override { return address; }
    QString installationFolder() override { return folder; }
    QCoro::Task<> sleep(std::chrono::milliseconds time) override {
        sleeps.push_back(time);
        co_return;
    }
};

struct Dialog {
    int id;
    std::string title, message, cancel, confirm;
};

class HomeScreens : public DeviceServices {
  public:
    void SetUp() override {
        DeviceServices::SetUp();
        auto owned = std::make_unique<FakeTools>();
        tools = owned.get();
        // A quote in the path: the manual command must still copy the right file.
        tools->folder = QString::fromStdString((env->root() / "Nuvik's XR").string());
        fs::create_directories(env->root() / "Nuvik's XR");
        fs::remove_all(env->root() / "Nuvik's XR" / "virtual_display_driver");
        nvx::setSystemTools(std::move(owned));
        auto& router = nvx::AppRouter::instance();
        watches.push_back(
            QObject::connect(&router, &nvx::AppRouter::goRequested, [this](const QString& s, bool animated) {
                screens.push_back(s.toStdString() + (animated ? "" : " (at once)"));
            }));
        watches.push_back(QObject::connect(&nvx::UI::instance(), &nvx::UI::dialogShown,
                                           [this](int id, const QString& title, const QString& message,
                                                  const QString& cancel, const QString& confirm) {
                                               dialogs.push_back({id, title.toStdString(),
                                                                  message.toStdString(), cancel.toStdString(),
                                                                  confirm.toStdString()});
                                           }));
        watches.push_back(QObject::connect(&nvx::UI::instance(), &nvx::UI::dialogCloseRequested,
                                           [this](int id) { closed.push_back(id); }));
    }
    void TearDown() override {
        for (auto& w : watches) QObject::disconnect(w);
        for (const auto& d : dialogs) nvx::UI::instance().dialogClosed(d.id);
        nvx::setSystemTools(nullptr);
        DeviceServices::TearDown();
    }

    static QStringList titles(const nvx::SplashModel& model) {
        QStringList list;
        for (const auto& card : model.cards()) list << card.toMap()["title"].toString();
        return list;
    }
    void installerPresent() {
        fs::create_directories(env->root() / "Nuvik's XR" / "virtual_display_driver");
        std::ofstream(env->root() / "Nuvik's XR" / "virtual_display_driver" / "installer.bat")
            << "@echo off\n";
    }
    int callsOf(int id) const {
        int n = 0;
        for (int call : callsSince(0)) n += call == id;
        return n;
    }

    FakeTools* tools = nullptr;
    std::vector<std::string> screens;
    std::vector<Dialog> dialogs;
    std::vector<int> closed;
    std::vector<QMetaObject::Connection> watches;
};

const char* kDriverCard = "Install/Verify VirtualDisplay Driver";
const char* kAccessibilityCard = "Grant Accessibility Permission";
const char* kUdevCard = "Install/Update USB Udev Rules";

TEST_F(HomeScreens, WithEverythingPresentTheSplashLeavesToAppInfoOnceAndToHomeAfter) {
    start();
    auto& storage = nvx::service<nvx::StorageService>();
    ASSERT_TRUE(storage.isFirstTime());
    int redraws = 0;
    {
        nvx::SplashModel first;
        QObject::connect(&first, &nvx::SplashModel::changed, [&] { ++redraws; });
        EXPECT_EQ(first.phase(), "checking");
        run(first.checkPermissionsNow());
        EXPECT_EQ(first.phase(), "ready");
        EXPECT_FALSE(storage.isFirstTime());  // stored before the screen opens
    }
    nvx::SplashModel second;
    run(second.checkPermissionsNow());
    EXPECT_EQ(screens, (std::vector<std::string>{"AppInfoView (at once)", "HomeView (at once)"}));
    EXPECT_EQ(redraws, 0) << "no card is ever drawn";
    EXPECT_EQ(callsOf(kHasAccessibility), 2);
    EXPECT_EQ(callsOf(kCheckDriver), 2);
}

TEST_F(HomeScreens, EachMissingItemHasItsCardInTheFixedOrderAndNothingLeaves) {
    struct Case {
        bool accessibility, driver, udev;
        QStringList cards;
    };
    const Case cases[] = {
        {false, false, true, {kDriverCard, kAccessibilityCard}},
        {true, true, false, {kUdevCard}},
        {false, false, false, {kDriverCard, kAccessibilityCard, kUdevCard}},
        {true, false, true, {kDriverCard}},
    };
    start();
    for (const auto& c : cases) {
        fake().script(boolReply(kHasAccessibility, c.accessibility) + boolReply(kCheckDriver, c.driver));
        tools->udev = c.udev;
        nvx::SplashModel model;
        run(model.checkPermissionsNow());
        EXPECT_EQ(model.phase(), "blocked");
        EXPECT_EQ(titles(model), c.cards);
    }
    EXPECT_TRUE(screens.empty());
    nvx::SplashModel model;
    fake().script(boolReply(kHasAccessibility, false));
    tools->udev = false;
    run(model.checkPermissionsNow());
    const auto udev = model.cards().back().toMap();
    EXPECT_EQ(udev["description"].toString(),
              "To access USB devices, udev rules need to be installed. Please reconnect your glasses once "
              "the rules "
              "are installed.");
    EXPECT_EQ(udev["action"].toString(), "installLinuxUdevRules");
    EXPECT_EQ(model.cards()[0].toMap()["description"].toString(),
              "Accessibility permission required to move your mouse from virtual world to the desktop");
}

TEST_F(HomeScreens, ACheckThatFailsCountsAsMissingAndIsLogged) {
    start("reply 50 " + errorPayload("no permission service"));
    nvx::SplashModel model;
    run(model.checkPermissionsNow());
    EXPECT_EQ(titles(model), QStringList{kAccessibilityCard});
    EXPECT_NE(log().find("Accessibility permission check failed"), std::string::npos) << log();
}

TEST_F(HomeScreens, InstallingTheDriver) {
    start();
    fake().script(boolReply(kCheckDriver, false));
    nvx::SplashModel model;
    run(model.checkPermissionsNow());
    ASSERT_EQ(titles(model), QStringList{kDriverCard});

    // No installer beside the app: nothing runs.
    run(model.installDisplayDriverNow());
    EXPECT_EQ(notices,
              std::vector<std::string>{"error: Failed to install drivers: Installer file not found"});
    EXPECT_EQ(callsOf(kRunAsAdmin), 0);

    // The elevated run fails: its text is logged, the user sees the service's text.
    installerPresent();
    notices.clear();
    fake().script("reply 66 " + errorPayload("The user refused elevation"));
    run(model.installDisplayDriverNow());
    EXPECT_EQ(notices,
              std::vector<std::string>{"error: Failed to install drivers: Failed to install drivers"});
    EXPECT_NE(log().find("The user refused elevation"), std::string::npos);
    EXPECT_EQ(titles(model), QStringList{kDriverCard});

    // Installed and found after the wait: everything granted, but the user presses Continue.
    notices.clear();
    run(model.installDisplayDriverNow());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(tools->sleeps, (std::vector<std::chrono::milliseconds>{2000ms}));
    EXPECT_EQ(model.phase(), "ready");
    EXPECT_TRUE(model.cards().isEmpty());
    EXPECT_TRUE(screens.empty());
    model.goToHome();
    EXPECT_EQ(screens, std::vector<std::string>{"AppInfoView (at once)"});
}

TEST_F(HomeScreens, APermissionRequestAnsweredFalseSaysSoAndKeepsTheCard) {
    start(boolReply(kHasAccessibility, false));
    nvx::SplashModel model;
    run(model.checkPermissionsNow());
    fake().script(boolReply(kRequestAccessibility, false));
    model.requestAccessibilityPermission();
    settle();
    EXPECT_EQ(notices, std::vector<std::string>{"error: Unable to verify permission status"});
    EXPECT_EQ(titles(model), QStringList{kAccessibilityCard});
    notices.clear();
    model.runAction("requestAccessibilityPermission");  // granted this time
    settle();
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(model.phase(), "ready");
}

TEST_F(HomeScreens, RefreshShowsItsNoticeBeforeTheCheckEndsAndALateAnswerFindsNoScreen) {
    start();
    fake().script("hold 50");
    auto* model = new nvx::SplashModel;
    model->refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, std::vector<std::string>{"success: Refreshed permission status"});
    EXPECT_EQ(model->phase(), "checking");
    delete model;  // the screen went while the check ran
    fake().script("release 50");
    settle();
    EXPECT_TRUE(screens.empty());
}

TEST_F(HomeScreens, BackInTheForegroundTheChecksRunAgain) {
    start(boolReply(kHasAccessibility, false));
    nvx::SplashModel model;
    run(model.checkPermissionsNow());
    ASSERT_EQ(model.phase(), "blocked");
    auto* application = qGuiApp;
    QMetaObject::invokeMethod(application, "applicationStateChanged",
                              Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
    QMetaObject::invokeMethod(application, "applicationStateChanged",
                              Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    settle();
    EXPECT_EQ(callsOf(kHasAccessibility), 2);
    EXPECT_EQ(screens, std::vector<std::string>{"AppInfoView (at once)"});  // granted meanwhile
}

TEST_F(HomeScreens, TheManualUdevCommandCopiesOurRulesFileQuotedForTheShell) {
    const std::string folder = (env->root() / "Nuvik'\\''s XR").string();
    EXPECT_EQ(nvx::SplashModel::manualRulesInstallCommand().toStdString(),
              "sudo cp '" + folder +
                  "/lib/70-nuvikxr-drivers.rules' /etc/udev/rules.d/70-nuvikxr-drivers.rules &&\n"
                  "sudo udevadm control --reload-rules &&\nsudo udevadm trigger\n");
}

TEST_F(HomeScreens, UdevRulesThroughPkexecOrTheManualDialog) {
    start();
    const QString command = nvx::SplashModel::manualRulesInstallCommand();
    nvx::SplashModel model;

    // No pkexec: the dialog; "Copy" puts the command on the clipboard and closes it.
    tools->results["which"] = {1, "", ""};
    run(model.installLinuxUdevRulesNow());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Install USB Udev Rules");
    EXPECT_EQ(dialogs[0].message, "Run this command in terminal as root:\n\n" + command.toStdString());
    EXPECT_EQ(dialogs[0].cancel, "Cancel");
    EXPECT_EQ(dialogs[0].confirm, "Copy");
    EXPECT_EQ(tools->runs, (std::vector<QStringList>{{"which", "pkexec"}}));
    nvx::UI::instance().dialogButton(dialogs[0].id, true);
    EXPECT_EQ(tools->clipboard, command);
    EXPECT_EQ(closed, std::vector<int>{dialogs[0].id});

    // pkexec runs the command as root under the progress overlay.
    tools->runs.clear();
    tools->results["which"] = {0, "/usr/bin/pkexec\n", ""};
    tools->results["pkexec"] = {0, "done", ""};
    run(model.installLinuxUdevRulesNow());
    EXPECT_EQ(tools->runs,
              (std::vector<QStringList>{{"which", "pkexec"}, {"pkexec", "bash", "-c", command}}));
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(notices, std::vector<std::string>{"success: Updating Rules please refresh"});
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_NE(log().find("PkexecPath: /usr/bin/pkexec"), std::string::npos);
    EXPECT_NE(log().find("Result done, Err: "), std::string::npos);

    // pkexec refused (or failed): the dialog again.
    tools->results["pkexec"] = {126, "", "Not authorized"};
    run(model.installLinuxUdevRulesNow());
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_NE(log().find("Err: Not authorized"), std::string::npos);
    EXPECT_EQ(model.phase(), "checking") << "the screen does not check again by itself";
}

// --- home and dashboard

TEST_F(HomeScreens, ChoosingADeviceSelectsItThenReplacesTheStackWithTheDashboard) {
    start("reply 12 " + devicesPayload({glasses("usb:1", 0x0424)}));
    auto& home = nvx::HomeModel::instance();
    EXPECT_FALSE(home.connectDevice("usb:9"));
    EXPECT_TRUE(screens.empty());
    std::optional<nn::ArDevice> selectedWhenLeaving;
    watches.push_back(QObject::connect(&nvx::AppRouter::instance(), &nvx::AppRouter::goRequested,
                                       [&] { selectedWhenLeaving = native->selectedDevice(); }));
    EXPECT_TRUE(home.connectDevice("usb:1"));
    ASSERT_TRUE(selectedWhenLeaving);
    EXPECT_EQ(selectedWhenLeaving->id, "usb:1");
    EXPECT_EQ(screens, std::vector<std::string>{"Dashboard"});

    // The dashboard's disconnect goes home at once and clears the choice after the frame.
    home.disconnectDevice();
    EXPECT_EQ(screens.back(), "HomeView (at once)");
    EXPECT_NE(log().find("Disconnecting Device XREAL Air"), std::string::npos);
    spin([&] { return !native->selectedDevice(); }, 2s);
    EXPECT_FALSE(native->selectedDevice());
}

TEST_F(HomeScreens, TryWithoutGlassesTwiceListsTheVirtualDeviceOnce) {
    start();
    auto& home = nvx::HomeModel::instance();
    run(home.tryWithoutGlassesNow());
    run(home.tryWithoutGlassesNow());
    ASSERT_EQ(native->arDevices().size(), 1u);
    EXPECT_EQ(native->arDevices()[0].deviceType.kind, nn::ArDeviceType::Kind::Virtual);
    EXPECT_EQ(native->selectedDevice()->id, native->arDevices()[0].id);
    EXPECT_EQ(screens, (std::vector<std::string>{"Dashboard", "Dashboard"}));
}

TEST_F(HomeScreens, RefreshThatStillFindsNoGlassesSaysSo) {
    start();
    run(nvx::HomeModel::instance().refreshDevicesNow());
    EXPECT_EQ(notices, std::vector<std::string>{"error: No glasses detected, please connect your glasses"});
    notices.clear();
    fake().script("reply 12 " + devicesPayload({glasses("usb:1", 0x0424)}));
    run(nvx::HomeModel::instance().refreshDevicesNow());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(native->arDevices().size(), 1u);
}

TEST_F(HomeScreens, TheRemoteDeviceDialog) {
    start();
    auto& home = nvx::HomeModel::instance();
    home.setShouldUseRemoteDevice(true);
    QObject screen;
    nvx::detach(home.connectRemoteDeviceNow(&screen));
    settle();
    EXPECT_NE(log().find("Remote device address: 192.168.1.20:4242"), std::string::npos);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Remote Device");
    EXPECT_EQ(dialogs[0].message,
              "Use the following address to connect glasses remotely to the app: 192.168.1.20:4242\n"
              "Disable Remote device from settings if not needed");
    EXPECT_EQ(dialogs[0].cancel, "Disable Remote Device");
    EXPECT_EQ(dialogs[0].confirm, "Ok");
    ASSERT_EQ(native->arDevices().size(), 1u);  // listed behind the dialog
    EXPECT_EQ(native->arDevices()[0].deviceType.address, "192.168.1.20:4242");

    // "Disable Remote Device": the preference goes, nothing is selected, no screen changes.
    nvx::UI::instance().dialogButton(dialogs[0].id, false);
    EXPECT_FALSE(home.shouldUseRemoteDevice());
    EXPECT_FALSE(nvx::service<nvx::StorageService>().shouldUseRemoteDevice());
    EXPECT_FALSE(native->selectedDevice());
    EXPECT_TRUE(screens.empty());
    EXPECT_EQ(closed, std::vector<int>{dialogs[0].id});

    // "Ok": the remote device is chosen.
    nvx::detach(home.connectRemoteDeviceNow(&screen));
    settle();
    ASSERT_EQ(dialogs.size(), 2u);
    nvx::UI::instance().dialogButton(dialogs[1].id, true);
    ASSERT_TRUE(native->selectedDevice());
    EXPECT_EQ(native->selectedDevice()->deviceType.kind, nn::ArDeviceType::Kind::Remote);
    EXPECT_EQ(screens, std::vector<std::string>{"Dashboard"});
    EXPECT_EQ(native->arDevices().size(), 1u);
}

TEST_F(HomeScreens, NoRemoteDialogOnceTheHomeScreenIsGoneAndNoneWithoutAnAddress) {
    start();
    auto& home = nvx::HomeModel::instance();
    fake().script("hold 35");
    auto* screen = new QObject;
    nvx::detach(home.connectRemoteDeviceNow(screen));
    settle();
    delete screen;
    fake().script("release 35");
    settle();
    EXPECT_TRUE(dialogs.empty());

    tools->address.clear();
    run(home.connectRemoteDeviceNow(new QObject(&stack)));
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(notices, std::vector<std::string>{"error: No network address found for the remote device"});
}

TEST_F(HomeScreens, TheDashboardOffersGameModeForEveryKindButTheVirtualDevice) {
    start();
    const auto& home = nvx::HomeModel::instance();
    const QStringList all{"Immersive Workspace \u2013 Quick Start", "Immersive Workspace \u2013 Custom Setup",
                          "Game Mode", "Immersive Environment"};
    for (const char* kind : {"Virtual", "Xreal", "XrealOne", "Remote", "Viture"}) {
        QStringList titles, screensPushed;
        for (const auto& option : home.dashboardOptions(kind)) {
            titles << option.toMap()["title"].toString();
            screensPushed << option.toMap()["screen"].toString();
        }
        QStringList expected = all;
        QStringList expectedScreens{"ArView", "ArView", "GamingModeView", "ManageEnvironment"};
        if (QString(kind) == "Virtual") {
            expected.removeAt(2);
            expectedScreens.removeAt(2);
        }
        EXPECT_EQ(titles, expected) << kind;
        EXPECT_EQ(screensPushed, expectedScreens) << kind;
    }
    const auto options = home.dashboardOptions("Xreal");
    EXPECT_EQ(options[0].toMap()["properties"].toMap()["advancedSetup"], false);
    EXPECT_EQ(options[1].toMap()["properties"].toMap()["advancedSetup"], true);
    EXPECT_EQ(options[2].toMap()["description"].toString(), "Play seamlessly in full immersion");
}

// --- settings

TEST_F(HomeScreens, TheSwitchesStartOffAndStoreUnderTheirKeys) {
    auto& home = nvx::HomeModel::instance();
    EXPECT_FALSE(home.useVulkanBackendOnWindows());
    EXPECT_FALSE(home.useLowPowerGpu());
    EXPECT_FALSE(home.shouldUseRemoteDevice());
    int changes = 0;
    watches.push_back(QObject::connect(&home, &nvx::HomeModel::preferencesChanged, [&] { ++changes; }));
    home.setUseVulkanBackendOnWindows(true);
    home.setUseLowPowerGpu(true);
    home.setShouldUseRemoteDevice(true);
    EXPECT_EQ(changes, 3);
    auto& storage = nvx::service<nvx::StorageService>();
    storage.flush();
    for (const char* key : {"useVulkanBackendOnWindows", "useLowPowerGpu", "shouldUseRemoteDevice"})
        EXPECT_EQ(storage.store().value(key), QVariant(true)) << key;
    home.setUseLowPowerGpu(false);
    EXPECT_EQ(storage.store().value("useLowPowerGpu"), QVariant(false));
    EXPECT_TRUE(home.useVulkanBackendOnWindows());
}

TEST_F(HomeScreens, LanguageIsOnlyANotice) {
    nvx::HomeModel::instance().chooseLanguage();
    settle();
    EXPECT_EQ(notices, std::vector<std::string>{"error: More languages coming soon"});
}

}  // namespace
}  // namespace device_tests
