// The app started in this process on the stand-in companion library, with its outside addresses
// set to a local server: the launch event is posted at start, nothing is checked for updates
// until asked nor without an update signing key, and an offered update then takes over the window.
#include <gtest/gtest.h>
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include "../native/tests/fake_control.hpp"
#include "ed25519_signer.hpp"
#include "event_wait.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "local_http_server.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "services/app_settings.hpp"
#include "services/update_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/temp_env.hpp"

namespace {

bool runUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    return nvx::waits::runUntil(done, timeout);
}

TEST(AppWithLocalAddresses, PostsItsLaunchChecksOnlyWhenAskedAndShowsAnOfferedUpdate) {
    testsupport::TempEnv env;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "nuvik_xr_periph_start_tests";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);  // kept to the end of the process, as the app's own
    nvx::prepareApplication(*app);

    nvx::testing::LocalHttpServer server;
    ASSERT_TRUE(server.ok());
    server.answer("/mp/collect", {204, ""});
    server.answer(
        "/appcast.xml",
        {200,
         R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><item>)"
         R"(<enclosure sparkle:version="99.0" sparkle:shortVersionString="99"/></item></channel></rss>)",
         "application/xml"});
    {
        auto plain = nvx::openPlainStore();
        plain->setValue(nvx::settings::kUpdateFeedUrl, server.url("/appcast.xml"));
        plain->setValue(nvx::settings::kAnalyticsEndpoint, server.url("/"));
        plain->setValue(nvx::settings::kAnalyticsMeasurementId, "G-0123456789");
        plain->setValue(nvx::settings::kAnalyticsApiSecret, "abcdefghijklmnopqrstuv");
    }

    auto* loop = new nuvik_native::qt::QtEventLoop;
    auto* engine = new QQmlApplicationEngine;
    QQuickWindow* window = nullptr;
    bool ready = false;
    std::string error;
    [](nuvik_native::qt::QtEventLoop& l, QQmlApplicationEngine& e, QQuickWindow*& w, bool& done,
       std::string& failed) -> QCoro::Task<> {
        try {
            co_await nvx::initialize(l, nuvik_native::fake_support::fake_options(NV_FAKE_LIB_DIR));
            w = nvx::showWindow(e);
        } catch (const std::exception& caught) {
            failed = caught.what();
        }
        done = true;
    }(*loop, *engine, window, ready, error);
    ASSERT_TRUE(runUntil([&] { return ready; }));
    ASSERT_EQ(error, "");
    ASSERT_NE(window, nullptr);

    // The launch event, for this installation's id.
    ASSERT_TRUE(runUntil([&] { return !server.requests().empty(); }));
    const auto& launch = server.requests()[0];
    EXPECT_EQ(launch.method, "POST");
    EXPECT_TRUE(launch.target.startsWith("/mp/collect?measurement_id=G-0123456789&api_secret="));
    QString userId = nvx::openPlainStore()->value("userId").toString();
    EXPECT_EQ(userId.size(), 36);
    EXPECT_NE(launch.body.indexOf("\"user_id\":\"" + userId.toUtf8() + "\""), -1)
        << launch.body.toStdString();
    EXPECT_NE(launch.body.indexOf(R"("name":"app_launch")"), -1);
    EXPECT_NE(launch.body.indexOf(R"("platform":"windows")"), -1);
    EXPECT_EQ(nvx::openPlainStore()->value("should_review_times_launched").toLongLong(), 1);

    // No check of its own at start.
    QTimer settle;
    settle.setSingleShot(true);
    settle.start(300);
    runUntil([&] { return !settle.isActive(); });
    EXPECT_EQ(server.requests().size(), 1u);
    // Built without an update signing key (as this build is), the app could install nothing: a
    // check asks nothing and the screen stays.
    auto& update = nvx::InAppUpdateService::to();
    for (bool background : {true, false}) {
        auto check = update.checkForUpdates(background);
        ASSERT_TRUE(runUntil([&] { return check.isReady(); }));
    }
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(update.hasStatus());
    EXPECT_EQ(window->findChild<QObject*>("UpdateView"), nullptr);
    // With a key, a background check offers the update.
    nvx::testing::Signer signer;
    dynamic_cast<nvx::AppcastUpdater&>(update.updater()).setPublicKey(signer.publicKey());
    update.startCheck(true);
    ASSERT_TRUE(runUntil([&] { return window->findChild<QObject*>("UpdateView") != nullptr; }));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/appcast.xml");
    auto* headline = window->findChild<QObject*>("updateHeadline");
    ASSERT_NE(headline, nullptr);
    EXPECT_TRUE(headline->property("text").toString().endsWith("please update to version 99"));
}

}  // namespace
