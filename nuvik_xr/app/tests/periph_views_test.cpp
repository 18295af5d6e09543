// The update screen and the support dialog as a person sees them: the app's root screen under a
// private Xvfb with the xcb platform, an update offered by a local feed, and pictures of both.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <filesystem>

#include "browser_stub.hpp"
#include "ed25519_signer.hpp"
#include "event_wait.hpp"
#include "foundation/app_router.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "local_http_server.hpp"
#include "services/app_service.hpp"
#include "services/app_settings.hpp"
#include "services/update_service.hpp"
#include "services/user_feedback_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "x11_app.hpp"

namespace {

using nvx::waits::runUntil;
using nvx::waits::settle;

using namespace std::chrono_literals;

struct PeriphViews : nvx::testing::OnXvfb<> {
    static void SetUpTestSuite() {
        if (!startOnXvfb(1280, 800, "nuvik_xr_periph_views_tests")) return;
        QCoreApplication::setApplicationVersion("1.2.0");
        nvx::LoggerService::instance().open(env->root());
        browser = new nvx::testing::Browser;
        QDesktopServices::setUrlHandler("https", browser, "open");
        server = new nvx::testing::LocalHttpServer;

        auto plain = nvx::openPlainStore();
        plain->setValue(nvx::settings::kDonationPageUrl, "https://donate.example/nuvik");
        plain->setValue(nvx::settings::kUpdateFeedUrl, server->url("/appcast.xml"));
        plain->setValue("should_review_times_launched", QVariant::fromValue<qlonglong>(7));
        plain.reset();

        auto& registry = nvx::ServiceRegistry::instance();
        auto updater = std::make_unique<nvx::AppcastUpdater>(
            "1.2.0", QString::fromStdString((env->root() / "dl").string()));
        updater->setInstallerRunner([](const QString& path) {
            installers.push_back(path);
            return true;
        });
        signer = new nvx::testing::Signer;
        updater->setPublicKey(signer->publicKey());
        auto& feedback = registry.put(std::make_unique<nvx::UserFeedbackService>());
        auto& update = registry.put(std::make_unique<nvx::InAppUpdateService>(std::move(updater), 10ms));
        auto& version = registry.put(std::make_unique<nvx::AppService>());
        registry.put(std::make_unique<nvx::StorageService>()).open(nvx::preferencesFilePath());
        auto a = feedback.init();
        auto b = update.init();
        auto c = version.init();
        runUntil([&] { return a.isReady() && b.isReady() && c.isReady(); });
        engine = new QQmlApplicationEngine;
        window = nvx::showWindow(*engine);
        runUntil([] { return window->findChild<QObject*>("SplashView") != nullptr; });
    }
    static void TearDownTestSuite() {
        // The window and the app go before their X server does.
        delete engine;
        delete server;
        delete signer;
        endApplication();
    }

    static QString picture(const char* name) {
        std::filesystem::create_directories(NV_SCREENSHOT_DIR);
        settle(600ms);  // transitions end
        QString file = QString(NV_SCREENSHOT_DIR) + "/" + name;
        EXPECT_TRUE(window->grabWindow().save(file));
        return file;
    }
    template <class T = QObject>
    static T* find(const char* name) {
        return window->findChild<T*>(name);
    }
    static bool visible(const char* name) {
        auto* item = find<QQuickItem>(name);
        return item && item->isVisible();
    }
    static QString text(const char* name) {
        auto* item = find(name);
        return item ? item->property("text").toString() : QString("<missing>");
    }

    static inline nvx::testing::Browser* browser = nullptr;
    static inline nvx::testing::LocalHttpServer* server = nullptr;
    static inline std::vector<QString> installers;
    static inline nvx::testing::Signer* signer = nullptr;
};

TEST_F(PeriphViews, AnOfferedUpdateTakesOverTheWholeScreenUntilItIsInstalled) {
    QByteArray installer = "MZ the new version";
    QByteArray digest = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
    server->answer(
        "/appcast.xml",
        {200,
         R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
         R"(<item><title>NuvikXR 1.3.0</title><description>Curved screens are smoother and the glasses reconnect on their own.</description>)"
         R"(<enclosure url=")" +
             server->url("/NuvikXR-1.3.0.exe").toUtf8() + R"(" length="18" sha256=")" + digest +
             R"(" sparkle:edSignature=")" + signer->sign(installer) +
             R"(" sparkle:version="1.3.0" sparkle:shortVersionString="1.3.0"/></item></channel></rss>)",
         "application/xml"});
    server->answer("/NuvikXR-1.3.0.exe", {200, installer});

    // A background check only offers it.
    auto& update = nvx::InAppUpdateService::to();
    update.startCheck(true);
    ASSERT_TRUE(runUntil([] { return find("UpdateView") != nullptr; }));
    EXPECT_TRUE(runUntil([] { return find("SplashView") == nullptr; }));
    auto* stack = find("appStack");
    ASSERT_NE(stack, nullptr);
    runUntil([&] { return stack->property("depth").toInt() == 1 && !stack->property("busy").toBool(); });
    EXPECT_EQ(stack->property("depth").toInt(), 1);
    EXPECT_EQ(find("backButton"), nullptr);
    EXPECT_EQ(text("updateHeadline"), "Your current version is 1.2.0, please update to version 1.3.0");
    EXPECT_EQ(text("updateDescription"),
              "Curved screens are smoother and the glasses reconnect on their own.");
    EXPECT_EQ(text("updateStatusMessage"), "Update available");
    EXPECT_TRUE(visible("updateButton"));
    EXPECT_FALSE(visible("updateSpinner"));
    // The frame's bottom bar has the contact button.
    bool contact = false;
    for (auto* b : window->findChildren<QQuickItem*>())
        if (b->property("text").toString() == "Contact Us") contact = true;
    EXPECT_TRUE(contact);
    picture("nuvik_xr_update_view.png");

    // While it is downloading, a spinner in place of the button.
    update.onUpdaterEvent({"update-downloaded", {}, {}, {}});
    EXPECT_TRUE(runUntil([] { return visible("updateSpinner") && !visible("updateButton"); }));
    EXPECT_EQ(text("updateStatusMessage"), "Downloading update");

    // "Update": the user's check downloads the verified installer and runs it; the screen stays.
    update.onUpdaterEvent({"update-not-available", {}, {}, {}});  // the button shows again
    EXPECT_TRUE(runUntil([] { return visible("updateButton"); }));
    QMetaObject::invokeMethod(find("updateButton"), "clicked");  // what a press emits
    ASSERT_TRUE(
        runUntil([&] { return !installers.empty() && update.statusType() == "beforeQuitForUpdate"; }));
    EXPECT_EQ(installers.size(), 1u);
    EXPECT_EQ(text("updateStatusMessage"), "Update downloaded, please restart the app to apply the update");
    EXPECT_TRUE(visible("updateButton"));
    EXPECT_EQ(find("appStack")->property("depth").toInt(), 1);
    picture("nuvik_xr_update_view_downloaded.png");

    // An item without a display version, once the screen was left and is offered again.
    nvx::AppRouter::instance().go("SplashView", false);
    ASSERT_TRUE(runUntil([] { return !nvx::AppRouter::instance().updateViewOpen(); }));
    update.onUpdaterEvent({"update-available", {}, {}, nvx::AppcastItem{}});
    ASSERT_TRUE(runUntil([] { return text("updateHeadline").endsWith("the latest version"); }));
    EXPECT_EQ(text("updateHeadline"), "Your current version is 1.2.0, please update to the latest version");
    EXPECT_FALSE(visible("updateDescription"));
}

TEST_F(PeriphViews, TheSupportDialogOpensTheDonationPageAndCloses) {
    nvx::AppRouter::instance().go("SplashView", false);
    auto* stack = find("appStack");
    ASSERT_TRUE(runUntil([&] { return find("UpdateView") == nullptr && !stack->property("busy").toBool(); }));
    auto* screen = stack->property("currentItem").value<QQuickItem*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->objectName(), "SplashView");
    // This run is the eighth start.
    QMetaObject::invokeMethod(&nvx::UserFeedbackService::to(), "showRatingDialogIfNeededFrom",
                              Q_ARG(QObject*, screen));
    ASSERT_TRUE(runUntil(
        [] { return find("donationDialog") && find("donationDialog")->property("opened").toBool(); }));
    auto* dialog = find("donationDialog");
    EXPECT_EQ(dialog->property("title").toString(), "Support Our Development");
    auto* button = find("donationButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("label").toString(), "Buy me a Coffee");
    picture("nuvik_xr_support_dialog.png");
    QPointer<QObject> shown(dialog);
    QMetaObject::invokeMethod(button, "clicked");
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_EQ(browser->opened[0], QUrl("https://donate.example/nuvik"));
    EXPECT_TRUE(runUntil([&] { return !shown; }));
}

}  // namespace
