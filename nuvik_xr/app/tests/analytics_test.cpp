// Usage events: the request's address, headers and body, the session and user ids, the once-only
// brand event, and posts that fail without a trace of the key. Against a local server.
#include <gtest/gtest.h>
#include <QUuid>

#include <fstream>
#include <sstream>

#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "local_http_server.hpp"
#include "qt_test_app.hpp"
#include "services/analytics_service.hpp"
#include "services/app_settings.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using nvx::testing::finish;
using nvx::testing::LocalHttpServer;
using nvx::testing::runUntil;

const QString kId = "G-AB12CD34EF";
const QString kSecret = "s3cr3t_Key-abcdefghijk";  // 22 characters

struct Post {
    QUrl url;
    QByteArray body;
    QString language;
};

Clock::time_point at(std::int64_t micros) {
    return Clock::time_point(std::chrono::microseconds(micros));
}

struct Analytics : ::testing::Test {
    testsupport::TempEnv env;
    std::vector<Post> posts;
    Clock::time_point now = at(1'765'000'000'123'000);  // whole milliseconds

    void SetUp() override {
        nvx::LoggerService::instance().open(env.root());
        configure("https://collect.example/", kId, kSecret);
        auto& storage = nvx::ServiceRegistry::instance().put(std::make_unique<nvx::StorageService>());
        storage.open(nvx::preferencesFilePath());
    }
    void TearDown() override {
        nvx::ServiceRegistry::instance().clear();
        nvx::LoggerService::instance().close();
    }
    void configure(const QString& endpoint, const QString& id, const QString& secret) {
        auto store = nvx::openPlainStore();
        store->setValue(nvx::settings::kAnalyticsEndpoint, endpoint);
        store->setValue(nvx::settings::kAnalyticsMeasurementId, id);
        store->setValue(nvx::settings::kAnalyticsApiSecret, secret);
    }
    nvx::AnalyticsSession::Poster poster() {
        return [this](const QUrl& url, const QByteArray& body, const QString& language, const QString&) {
            posts.push_back({url, body, language});
        };
    }
    nvx::AnalyticsSession::Clock clock() {
        return [this] { return now; };
    }
    std::string log() const {
        std::ifstream in(env.root() / "nuvikxr.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static QString userIdOf(const QByteArray& body) {
        auto at = body.indexOf("\"user_id\":\"");
        return QString::fromUtf8(body.mid(at + 11, 36));
    }
};

TEST_F(Analytics, TheRequestIsTheDocumentedPostWithItsBodyInOrder) {
    nvx::AnalyticsSession session("3f1b2c4d-0000-4000-8000-000000000001",
                                  {"https://collect.example/", kId, kSecret}, poster(), clock());
    EXPECT_EQ(session.sessionId(), "2025-12-06T05:46:40.123Z");
    now += 1500ms;
    session.sendEvent("ar_devices", {{"name", "XREAL Air 2 \"Pro\""}, {"brand", "XREAL"}});
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].url.toString(QUrl::FullyEncoded),
              "https://collect.example/mp/collect?measurement_id=G-AB12CD34EF&api_secret=" + kSecret);
    EXPECT_EQ(
        posts[0].body.toStdString(),
        R"({"client_id":"windows","user_id":"3f1b2c4d-0000-4000-8000-000000000001","events":[{"name":"ar_devices",)"
        R"("params":{"engagement_time_msec":1500,"session_id":"2025-12-06T05:46:40.123Z",)"
        R"("name":"XREAL Air 2 \"Pro\"","brand":"XREAL"}}]})");
    EXPECT_FALSE(posts[0].language.isEmpty());
    EXPECT_NE(posts[0].language, "C");
}

TEST_F(Analytics, ACallersSessionIdReplacesTheAutomaticOneInItsPlace) {
    nvx::AnalyticsSession session("u", {"https://collect.example/", kId, kSecret}, poster(), clock());
    now += 999us;  // engagement is truncated to whole milliseconds
    session.sendEvent("custom", {{"session_id", "mine"}, {"n", 3}});
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.indexOf(R"("params":{"engagement_time_msec":0,"session_id":"mine","n":3})"), -1)
        << posts[0].body.toStdString();
}

TEST_F(Analytics, ReservedNamesAreDroppedSilently) {
    nvx::AnalyticsSession session("u", {"https://collect.example/", kId, kSecret}, poster(), clock());
    for (const char* reserved : {"session_start", "error", "page_view", "first_open", "view_search_results"})
        session.sendEvent(reserved, {});
    EXPECT_TRUE(posts.empty());
    for (const char* ours : {"app_launch", "ar_devices", "ar_brands"})
        EXPECT_FALSE(nvx::isReservedEventName(ours));
}

TEST_F(Analytics, SessionIdsAreUtcWithMillisecondsAndMicrosecondsWhenThereAreAny) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'765'000'000'123'000, "2025-12-06T05:46:40.123Z"},
        {1'765'000'000'123'456, "2025-12-06T05:46:40.123456Z"},
        {1'765'000'000'000'001, "2025-12-06T05:46:40.000001Z"},
    };
    for (const auto& [micros, text] : cases) EXPECT_EQ(nvx::isoUtc(at(micros)), text);
}

TEST_F(Analytics, TheUserIdIsKeptAcrossRunsAndEachRunHasItsOwnSession) {
    nvx::AnalyticsReporter first(poster(), clock());
    auto init = first.initAnalytics();
    ASSERT_TRUE(finish(init));
    ASSERT_TRUE(first.initialised());
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(
        posts[0].body.indexOf(
            R"("name":"app_launch","params":{"engagement_time_msec":0,"session_id":"2025-12-06T05:46:40.123Z","platform":"windows"})"),
        -1)
        << posts[0].body.toStdString();
    QString id = userIdOf(posts[0].body);
    EXPECT_EQ(nvx::openPlainStore()->value("userId").toString(), id);
    EXPECT_EQ(QUuid(id).version(), QUuid::Random);

    now += 60s;
    nvx::AnalyticsReporter second(poster(), clock());
    auto again = second.initAnalytics();
    ASSERT_TRUE(finish(again));
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(userIdOf(posts[1].body), id);
    EXPECT_NE(posts[1].body.indexOf("\"session_id\":\"2025-12-06T05:47:40.123Z\""), -1);
    // Initialising again sends no second launch.
    auto third = second.initAnalytics();
    ASSERT_TRUE(finish(third));
    EXPECT_EQ(posts.size(), 2u);
}

TEST_F(Analytics, SettingsThatCannotBeUsedTurnEventsOffAndTheSecretIsNeverLogged) {
    const std::tuple<QString, QString, QString, const char*> cases[] = {
        {"", kId, kSecret, "no collection endpoint"},
        {"http://collect.example/", kId, kSecret, "the collection endpoint is not an HTTPS address"},
        {"https://collect.example/", "UA-1234", kSecret, "the measurement id"},
        {"https://collect.example/", kId, "short", "the API secret"},
        {"https://collect.example/", kId, kSecret + "!", "the API secret"},
    };
    for (const auto& [endpoint, id, secret, why] : cases) {
        configure(endpoint, id, secret);
        nvx::AnalyticsService service(poster(), clock());
        auto init = service.init();
        ASSERT_TRUE(finish(init));
        EXPECT_FALSE(service.reporter().initialised()) << why;
        service.reporter().sendEvent("ar_devices", {});
        EXPECT_TRUE(posts.empty()) << why;
        EXPECT_NE(log().find(std::string("Usage events are off: ") + why), std::string::npos) << log();
    }
    EXPECT_EQ(log().find("s3cr3t"), std::string::npos);
    // The installation's id is made all the same.
    EXPECT_FALSE(nvx::openPlainStore()->value("userId").toString().isEmpty());
}

TEST_F(Analytics, EachWorkspaceOpeningIsAnEventAndEachBrandOnceForGood) {
    nvx::AnalyticsService service(poster(), clock());
    auto init = service.init();
    ASSERT_TRUE(finish(init));
    posts.clear();
    nuvik_native::ArDevice air{"1", "XREAL Air", "XREAL", 0x3318, 0x0424, {}};
    nuvik_native::ArDevice viture{"2", "Viture One", "Viture", 0x35ca, 0x1011, {}};
    service.logArDevice(air);
    service.logArDevice(air);
    service.logArDevice(viture);
    std::vector<std::string> names;
    for (const auto& p : posts) {
        auto at = p.body.indexOf("\"name\":\"") + 8;
        names.push_back(p.body.mid(at, p.body.indexOf('"', at) - at).toStdString());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"ar_devices", "ar_brands", "ar_devices", "ar_devices", "ar_brands"}));
    EXPECT_NE(posts[1].body.indexOf(R"("brand":"XREAL"})"), -1) << posts[1].body.toStdString();
    EXPECT_TRUE(nvx::service<nvx::StorageService>().isLogged("brand_XREAL"));
    EXPECT_TRUE(nvx::service<nvx::StorageService>().isLogged("brand_Viture"));

    // The marker is set even when nothing could be posted.
    configure("", kId, kSecret);
    nvx::AnalyticsService off(poster(), clock());
    auto offInit = off.init();
    ASSERT_TRUE(finish(offInit));
    posts.clear();
    off.logArDeviceOf("Rokid Max", "Rokid");
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(nvx::service<nvx::StorageService>().isLogged("brand_Rokid"));
}

TEST_F(Analytics, ABrandMarkerOfAnotherKindCountsAsNewAndIsWrittenAnew) {
    nvx::AnalyticsService service(poster(), clock());
    auto init = service.init();
    ASSERT_TRUE(finish(init));
    posts.clear();
    auto& storage = nvx::service<nvx::StorageService>();
    storage.store().setValue("logged_brand_XREAL", "yes");
    EXPECT_NO_THROW(service.logArDeviceOf("XREAL Air", "XREAL"));
    EXPECT_EQ(posts.size(), 2u);
    EXPECT_TRUE(storage.isLogged("brand_XREAL"));
}

TEST_F(Analytics, OverTheNetworkTheServerGetsThePostAndFailuresOnlyLeaveALogLine) {
    LocalHttpServer server;
    ASSERT_TRUE(server.ok());
    server.answer("/mp/collect", {204, ""});
    configure(server.url("/"), kId, kSecret);
    nvx::AnalyticsService service;  // the app's own poster
    auto init = service.init();
    ASSERT_TRUE(finish(init));
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/mp/collect?measurement_id=G-AB12CD34EF&api_secret=" + kSecret.toUtf8());
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_FALSE(request.headers.value("accept-language").isEmpty());
    EXPECT_TRUE(request.body.startsWith(R"({"client_id":"windows","user_id":")"))
        << request.body.toStdString();
    EXPECT_NE(request.body.indexOf(R"("name":"app_launch")"), -1);

    server.answer("/mp/collect", {500, "oops"});
    service.logArDeviceOf("XREAL Air", "XREAL");
    // The two posts may come back in either order.
    ASSERT_TRUE(runUntil([&] {
        auto text = log();
        return text.find("Usage event ar_brands was not sent") != std::string::npos &&
               text.find("Usage event ar_devices was not sent: the server answered HTTP 500") !=
                   std::string::npos;
    })) << log();
    server.close();
    service.logArDeviceOf("XREAL Air", "XREAL");
    ASSERT_TRUE(runUntil([&] {
        auto text = log();
        return text.find("Usage event ar_devices was not sent: network error ConnectionRefusedError") !=
               std::string::npos;
    })) << log();
    EXPECT_EQ(log().find(kSecret.toStdString()), std::string::npos) << log();
    EXPECT_EQ(log().find("api_secret"), std::string::npos) << log();
}

}  // namespace
