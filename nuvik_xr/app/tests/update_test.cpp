// The update check: the feed, the updater's events as the status, the one retry, the blocking
// screen, and the download that runs only a verified installer. Against a local server.
#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>

#include "ed25519_signer.hpp"
#include "foundation/app_router.hpp"
#include "foundation/logger.hpp"
#include "foundation/storage_service.hpp"
#include "local_http_server.hpp"
#include "qt_test_app.hpp"
#include "services/app_settings.hpp"
#include "services/update_service.hpp"
#include "testsupport/child_process.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace std::chrono_literals;
using nvx::AppcastItem;
using nvx::UpdaterEvent;
using nvx::UpdateStatusType;
using nvx::testing::finish;
using nvx::testing::HttpAnswer;
using nvx::testing::LocalHttpServer;
using nvx::testing::runFor;
using nvx::testing::runUntil;

QByteArray feed(const QByteArray& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>NuvikXR</title>)" +
           items + "</channel></rss>";
}

QByteArray item(const QByteArray& version, const QByteArray& enclosureAttributes = "",
                const QByteArray& extra = "") {
    return "<item><title>NuvikXR " + version + "</title>" + extra + "<enclosure sparkle:version=\"" +
           version + "\" sparkle:shortVersionString=\"" + version +
           " (spring)\" type=\"application/octet-stream\" " + enclosureAttributes + "/></item>";
}

struct Logged {
    testsupport::TempEnv env;
    Logged() { nvx::LoggerService::instance().open(env.root()); }
    ~Logged() { nvx::LoggerService::instance().close(); }
    std::string log() const {
        std::ifstream in(env.root() / "nuvikxr.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::size_t count(const std::string& needle, std::size_t from = 0) const {
        std::string text = log().substr(std::min(from, log().size()));
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }
};

TEST(Appcast, ItemsAreReadWithTheirVersionsNotesAndInstaller) {
    auto items = nvx::parseAppcast(
        feed(item("1.3.0", "url=\"https://dl.example/NuvikXR-1.3.0.exe\" length=\"42\" sha256=\"ABCDEF\"",
                  "<description><![CDATA[Faster "
                  "<b>launch</b>]]></description><link>https://nuvikxr.example/r/1.3</link>") +
             "<item><title>Old</title><sparkle:version>1.1</sparkle:version><description>1 &lt; 2 &amp; "
             "more</description></item>"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].version, "1.3.0");
    EXPECT_EQ(items[0].displayVersion, "1.3.0 (spring)");
    EXPECT_EQ(items[0].description, "Faster launch");  // HTML notes are shown as their text
    EXPECT_EQ(items[0].link, "https://nuvikxr.example/r/1.3");
    EXPECT_EQ(items[0].enclosureUrl, "https://dl.example/NuvikXR-1.3.0.exe");
    EXPECT_EQ(items[0].enclosureLength, 42);
    EXPECT_EQ(items[0].sha256, "abcdef");
    EXPECT_EQ(items[1].version, "1.1");
    EXPECT_EQ(items[1].displayVersion, "");
    EXPECT_EQ(items[1].description, "1 < 2 & more");  // plain notes stay as they are
}

TEST(Appcast, WhatIsNoAppcastIsRefusedWithAReason) {
    const std::pair<QByteArray, const char*> cases[] = {
        {"", "Invalid appcast"},
        {"<html><body>moved</body></html>", "not an RSS feed"},
        {"<rss><channel><item><title>x</item></channel></rss>", "at line"},
        {"<rss xmlns:s=\"u\"><channel><item><s:version>2</s:version>", "at line"},  // cut short
    };
    for (const auto& [text, reason] : cases) {
        try {
            nvx::parseAppcast(text);
            ADD_FAILURE() << text.toStdString();
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
}

TEST(Appcast, VersionsCompareNumberByNumber) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"1.10", "1.9", 1}, {"1.2", "1.2.0", 0}, {"1.2.1", "1.2", 1},
        {"2-beta", "2", 0}, {"0.9", "1", -1},    {"", "0", 0},
    };
    for (const auto& [a, b, order] : cases) EXPECT_EQ(nvx::compareVersions(a, b), order) << a << " vs " << b;
}

// --- the service, with an updater the test drives

struct ScriptedUpdater : nvx::Updater {
    Listener listener;
    QString feed;
    std::chrono::seconds interval{0};
    std::vector<bool> failures;  // one entry per check: fail it or not
    std::vector<bool> checks;    // the background flag of each check
    bool refuseFeed = false;

    void setListener(Listener l) override { listener = std::move(l); }
    void setFeedUrl(const QString& url) override {
        if (refuseFeed) throw std::runtime_error("bad feed");
        feed = url;
    }
    void setScheduledCheckInterval(std::chrono::seconds i) override { interval = i; }
    QCoro::Task<> checkForUpdates(bool inBackground) override {
        const bool background = inBackground;
        checks.push_back(background);
        bool fail = checks.size() <= failures.size() && failures[checks.size() - 1];
        if (fail) throw std::runtime_error("offline " + std::to_string(checks.size()));
        co_return;
    }
};

struct Service : ::testing::Test, Logged {
    ScriptedUpdater* updater = new ScriptedUpdater;
    nvx::InAppUpdateService service{std::unique_ptr<nvx::Updater>(updater), 10ms};
    QObject stack;
    int blocked = 0;
    QVariantMap blockedWith;
    QMetaObject::Connection connection;

    void SetUp() override {
        nvx::AppRouter::instance().attach(&stack);
        connection = QObject::connect(&nvx::AppRouter::instance(), &nvx::AppRouter::blockForUpdateRequested,
                                      [this](const QVariantMap& item) {
                                          ++blocked;
                                          blockedWith = item;
                                      });
        auto init = service.init();
        ASSERT_TRUE(finish(init));
    }
    void TearDown() override {
        QObject::disconnect(connection);
        nvx::AppRouter::instance().attach(nullptr);
    }
};

TEST_F(Service, InitListensSetsTheFeedSettingAndTheHourlySchedule) {
    EXPECT_TRUE(updater->listener != nullptr);
    EXPECT_EQ(updater->feed, nvx::settings::updateFeedUrl());
    EXPECT_EQ(updater->interval, std::chrono::seconds(3600));
    EXPECT_FALSE(service.hasStatus());
}

TEST(UpdateService, AFeedTheUpdaterRefusesIsLoggedAndStartUpGoesOn) {
    Logged logged;
    auto* updater = new ScriptedUpdater;
    updater->refuseFeed = true;
    nvx::InAppUpdateService service{std::unique_ptr<nvx::Updater>(updater), 10ms};
    auto init = service.init();
    ASSERT_TRUE(finish(init));
    EXPECT_EQ(logged.count("Error In Checking Update bad feed"), 1u) << logged.log();
}

TEST_F(Service, EachUpdaterEventPublishesItsStatus) {
    AppcastItem offered;
    offered.version = "1.3.0";
    offered.displayVersion = "1.3.0";
    const struct {
        UpdaterEvent event;
        UpdateStatusType type;
        const char* message;
        const char* logged;
    } cases[] = {
        {{"checking-for-update", {}, {}, {}},
         UpdateStatusType::checkingForUpdate,
         "Checking for update",
         "InAppUpdate: onUpdaterCheckingForUpdate null"},
        {{"update-available", {}, {}, offered},
         UpdateStatusType::updateAvailable,
         "Update available",
         "InAppUpdate: onUpdaterUpdateAvailable AppcastItem(version: 1.3.0"},
        {{"update-not-available", {}, {}, {}},
         UpdateStatusType::updateNotAvailable,
         "Update not available",
         "InAppUpdate: onUpdaterUpdateNotAvailable null"},
        {{"update-downloaded", {}, {}, offered},
         UpdateStatusType::updateDownloaded,
         "Downloading update",
         "InAppUpdate: onUpdaterUpdateDownloaded AppcastItem("},
        {{"before-quit-for-update", {}, {}, offered},
         UpdateStatusType::beforeQuitForUpdate,
         "Update downloaded, please restart the app to apply the update",
         "InAppUpdate: onUpdaterBeforeQuitForUpdate"},
        {{"error", QString("You're up to date!"), {}, {}},
         UpdateStatusType::updateNotAvailable,
         "Update not available",
         "InAppUpdate: onUpdaterError You're up to date!"},
        {{"error", {}, {}, {}},
         UpdateStatusType::error,
         "Error checking for update: null",
         "InAppUpdate: onUpdaterError null"},
        {{"error", QString("timeout"), {}, {}},
         UpdateStatusType::error,
         "Error checking for update: timeout",
         "UpdateStatus: UpdateStatus(type: UpdateStatusType.error, message: Error checking for update: "
         "timeout)"},
    };
    for (const auto& c : cases) {
        int changed = 0;
        auto watch = QObject::connect(&service, &nvx::InAppUpdateService::statusChanged, [&] { ++changed; });
        service.onUpdaterEvent(c.event);
        QObject::disconnect(watch);
        EXPECT_EQ(changed, 1) << c.message;
        ASSERT_TRUE(service.status());
        EXPECT_EQ(service.status()->type, c.type) << c.message;
        EXPECT_EQ(service.status()->message, c.message);
        EXPECT_EQ(service.statusMessage(), c.message);
        EXPECT_NE(log().find(c.logged), std::string::npos) << c.logged << "\n" << log();
    }
    // An event of another type changes nothing.
    auto before = *service.status();
    service.onUpdaterEvent({"update-cancelled", {}, {}, {}});
    EXPECT_EQ(*service.status(), before);
}

TEST_F(Service, AnOfferedUpdateTakesOverTheScreenOnceWhileTheStatusStillChanges) {
    AppcastItem offered;
    offered.displayVersion = "2.0";
    offered.description = "Notes";
    service.onUpdaterEvent({"update-available", {}, {}, offered});
    runFor(20ms);
    ASSERT_EQ(blocked, 1);
    EXPECT_EQ(blockedWith["displayVersion"].toString(), "2.0");
    EXPECT_EQ(blockedWith["description"].toString(), "Notes");
    service.onUpdaterEvent({"checking-for-update", {}, {}, {}});
    service.onUpdaterEvent({"update-available", {}, {}, offered});
    runFor(20ms);
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(count("Update view is already open"), 1u) << log();
    EXPECT_EQ(service.statusType(), "updateAvailable");
    // Once that screen has gone, the next offer opens it again.
    nvx::AppRouter::instance().updateViewClosed();
    service.onUpdaterEvent({"update-available", {}, {}, offered});
    runFor(20ms);
    EXPECT_EQ(blocked, 2);
}

TEST(UpdateService, WithoutAScreenStackAnOfferOnlyChangesTheStatus) {
    Logged logged;
    auto* updater = new ScriptedUpdater;
    nvx::InAppUpdateService service{std::unique_ptr<nvx::Updater>(updater), 10ms};
    int blocked = 0;
    auto c = QObject::connect(&nvx::AppRouter::instance(), &nvx::AppRouter::blockForUpdateRequested,
                              [&] { ++blocked; });
    service.onUpdaterEvent({"update-available", {}, {}, AppcastItem{}});
    runFor(20ms);
    QObject::disconnect(c);
    EXPECT_EQ(blocked, 0);
    EXPECT_FALSE(nvx::AppRouter::instance().updateViewOpen());
    EXPECT_EQ(service.statusType(), "updateAvailable");
}

TEST_F(Service, AFailedCheckIsTriedOnceMore) {
    const struct {
        std::vector<bool> failures;
        std::size_t errors;
        std::size_t done;
        std::size_t checks;
    } cases[] = {
        {{false}, 0, 1, 1},
        {{true, false}, 1, 1, 2},
        {{true, true}, 2, 0, 2},
    };
    for (const auto& c : cases) {
        const auto mark = log().size();
        updater->failures = c.failures;
        updater->checks.clear();
        auto check = service.checkForUpdates(false);
        ASSERT_TRUE(finish(check));
        EXPECT_EQ(updater->checks, std::vector<bool>(c.checks, false));
        EXPECT_EQ(count("Error In Checking Update offline", mark), c.errors) << log();
        EXPECT_EQ(count("Checking for update again", mark), c.checks - 1) << log();
        EXPECT_EQ(count("Check for update done", mark), c.done) << log();
        EXPECT_EQ(count("Checking for update in background: false", mark), 1u);
        if (c.errors == 1) {
            std::string text = log().substr(mark);
            EXPECT_LT(text.find("Error In Checking Update offline 1"),
                      text.find("Checking for update again"));
            EXPECT_LT(text.find("Checking for update again"), text.find("Check for update done"));
        }
    }
}

// --- the appcast updater against a local server

struct Updater : ::testing::Test {
    testsupport::TempEnv env;
    nvx::testing::Signer signer;
    LocalHttpServer server;
    nvx::AppcastUpdater updater{"1.2.0", QString::fromStdString((env.root() / "updates").string())};
    std::vector<UpdaterEvent> events;
    std::vector<QString> ran;
    bool runnerWorks = true;

    void SetUp() override {
        ASSERT_TRUE(server.ok());
        updater.setListener([this](const UpdaterEvent& e) { events.push_back(e); });
        updater.setInstallerRunner([this](const QString& path) {
            ran.push_back(path);
            return runnerWorks;
        });
        updater.setFeedUrl(server.url("/appcast.xml"));
        updater.setPublicKey(signer.publicKey());
    }
    std::vector<QString> types() const {
        std::vector<QString> out;
        for (const auto& e : events) out.push_back(e.type);
        return out;
    }
    // The check's failure text, empty when it succeeded.
    std::string check(bool inBackground) {
        std::string failure;
        auto task = [](nvx::AppcastUpdater& u, bool background, std::string& failed) -> QCoro::Task<> {
            try {
                co_await u.checkForUpdates(background);
            } catch (const std::exception& e) {
                failed = e.what();
            }
        }(updater, inBackground, failure);
        EXPECT_TRUE(finish(task));
        return failure;
    }
    // Signed by the test's key unless a signature is given.
    void offerInstaller(const QByteArray& installer, const QByteArray& digest, const QByteArray& length,
                        std::optional<QByteArray> signature = std::nullopt) {
        const QByteArray signed_ = signature ? *signature : signer.sign(installer);
        server.answer(
            "/appcast.xml",
            {200,
             feed(item("1.1.0") + item("1.3.0", "url=\"" + server.url("/NuvikXR-1.3.0.exe").toUtf8() +
                                                    "\" length=\"" + length + "\" sha256=\"" + digest +
                                                    "\" sparkle:edSignature=\"" + signed_ + "\"")),
             "application/xml"});
        server.answer("/NuvikXR-1.3.0.exe", {200, installer});
    }
};

TEST_F(Updater, ANewerItemIsOfferedAndABackgroundCheckDownloadsNothing) {
    QByteArray installer = "MZ installer bytes";
    offerInstaller(installer, QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex(), "18");
    EXPECT_EQ(check(true), "");
    EXPECT_EQ(types(), (std::vector<QString>{"checking-for-update", "update-available"}));
    ASSERT_TRUE(events[1].appcastItem);
    EXPECT_EQ(events[1].appcastItem->version, "1.3.0");
    ASSERT_TRUE(events[1].appcast);
    EXPECT_EQ(events[1].appcast->size(), 2u);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/appcast.xml");
    EXPECT_TRUE(ran.empty());
}

TEST_F(Updater, NoNewerItemMeansNoUpdate) {
    server.answer("/appcast.xml", {200, feed(item("1.2.0") + item("1.1.9")), "application/xml"});
    EXPECT_EQ(check(false), "");
    EXPECT_EQ(types(), (std::vector<QString>{"checking-for-update", "update-not-available"}));
}

TEST_F(Updater, AFeedThatCannotBeReadFailsTheCheckAndSaysSo) {
    const std::pair<HttpAnswer, const char*> cases[] = {
        {{404, "gone"}, "HTTP 404"},
        {{200, "<html>sign in</html>"}, "not an RSS feed"},
        {{200, QByteArray(5 << 20, ' ')}, "larger than"},
    };
    for (const auto& [answer, reason] : cases) {
        events.clear();
        server.answer("/appcast.xml", answer);
        std::string failure = check(true);
        EXPECT_NE(failure.find(reason), std::string::npos) << failure;
        ASSERT_EQ(types(), (std::vector<QString>{"checking-for-update", "error"}));
        EXPECT_NE(events[1].error->toStdString().find(reason), std::string::npos);
    }
    server.close();
    events.clear();
    EXPECT_NE(check(true).find("network error ConnectionRefusedError"), std::string::npos);
    EXPECT_EQ(types(), (std::vector<QString>{"checking-for-update", "error"}));
}

TEST_F(Updater, AUserCheckRunsTheInstallerOnlyWhenItsDigestMatches) {
    QByteArray installer = "MZ installer bytes";
    QByteArray digest = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
    offerInstaller(installer, digest, "18");
    EXPECT_EQ(check(false), "");
    EXPECT_EQ(types(), (std::vector<QString>{"checking-for-update", "update-available", "update-downloaded",
                                             "before-quit-for-update"}));
    ASSERT_EQ(ran.size(), 1u);
    QFile saved(ran[0]);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), installer);
    EXPECT_TRUE(ran[0].endsWith("/updates/NuvikXR-1.3.0.exe")) << ran[0].toStdString();

    // Whoever controls the feed can give the digest of a program of theirs, not the signature.
    const QByteArray planted = "MZ planted program";
    const QByteArray plantedDigest = QCryptographicHash::hash(planted, QCryptographicHash::Sha256).toHex();
    nvx::testing::Signer stranger;
    const struct {
        QByteArray served, digest, length;
        std::optional<QByteArray> signature;
        const char* reason;
    } refused[] = {
        {"MZ tampered bytes!", digest, "18", {}, "does not match its SHA-256 digest"},
        {installer, digest, "17", {}, "wrong size"},
        {installer, digest, "19", {}, "wrong size"},
        {installer, "", "18", {}, "cannot be verified"},
        {installer, "1234", "18", {}, "cannot be verified"},
        {installer, digest, "18", QByteArray(), "cannot be verified"},
        {installer, digest, "18", QByteArray("bm90IGEgc2lnbmF0dXJl"), "cannot be verified"},
        {planted, plantedDigest, "18", signer.sign(installer), "signature does not verify"},
        {planted, plantedDigest, "18", stranger.sign(planted), "signature does not verify"},
    };
    const QString kept = QString::fromStdString((env.root() / "updates" / "NuvikXR-1.3.0.exe").string());
    for (const auto& r : refused) {
        QFile::remove(kept);
        events.clear();
        ran.clear();
        offerInstaller(r.served, r.digest, r.length, r.signature);
        auto before = server.requests().size();
        EXPECT_EQ(check(false), "");
        EXPECT_TRUE(ran.empty()) << r.reason;
        ASSERT_EQ(types(), (std::vector<QString>{"checking-for-update", "update-available", "error"}))
            << r.reason;
        EXPECT_NE(events[2].error->toStdString().find(r.reason), std::string::npos)
            << events[2].error->toStdString();
        // An installer that cannot be verified is not even fetched.
        if (QByteArray(r.reason) == "cannot be verified") {
            EXPECT_EQ(server.requests().size(), before + 1);
        }
        EXPECT_FALSE(QFile::exists(kept)) << r.reason;
    }

    // An app built without a public key does not even look: it could install nothing.
    events.clear();
    updater.setPublicKey({});
    offerInstaller(installer, digest, "18");
    const auto asked = server.requests().size();
    EXPECT_EQ(check(false), "");
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(server.requests().size(), asked);
}

// The installer's move as the system sees it, in a run of the test above under strace: the
// download is on the disk before it takes the installer's name, and the name with its folder
// after that.
TEST(UpdaterOnDisk, TheVerifiedInstallerIsSyncedBeforeItsRenameAndItsFolderAfter) {
    testsupport::TempEnv env;
    const auto trace = env.root() / "trace.txt";
    testsupport::ChildProcess run(
        "/usr/bin/strace", {"-f", "-y", "-qq", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", "-o",
                            trace.string(), std::filesystem::read_symlink("/proc/self/exe").string(),
                            "--gtest_filter=Updater.AUserCheckRunsTheInstallerOnlyWhenItsDigestMatches"});
    ASSERT_EQ(run.wait(120s), 0) << run.output();
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::regex rename_line(
        R"re(rename\w*\(.*"([^"]+\.part)", .*"([^"]+)/NuvikXR-1\.3\.0\.exe".*= 0)re");
    const std::regex fsync_line(R"re(fsync\(\d+<([^>]+)>)re");
    auto synced = [&](std::size_t from, std::size_t to, const std::function<bool(const std::string&)>& path) {
        std::smatch match;
        for (std::size_t i = from; i < to; ++i)
            if (std::regex_search(lines[i], match, fsync_line) && path(match[1])) return true;
        return false;
    };
    std::smatch moved;
    std::size_t at = 0;
    while (at < lines.size() && !std::regex_search(lines[at], moved, rename_line)) ++at;
    ASSERT_LT(at, lines.size()) << "no rename of the download to the installer's name";
    const std::string folder = moved[2];
    // The download's descriptor may name a file made without a name and linked later
    // ("<folder>/#<inode> (deleted)"): any file in the folder counts.
    EXPECT_TRUE(synced(0, at, [&](const std::string& path) { return path.rfind(folder + "/", 0) == 0; }))
        << "the download was not synced before its rename";
    EXPECT_TRUE(synced(at + 1, lines.size(), [&](const std::string& path) { return path == folder; }))
        << "its folder was not synced after";
}

TEST_F(Updater, AFailedUpdateLeavesTheEarlierVerifiedInstallerAsItWas) {
    const QByteArray installer = "MZ installer bytes";
    const QByteArray digest = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
    offerInstaller(installer, digest, "18");
    EXPECT_EQ(check(false), "");
    ASSERT_EQ(ran.size(), 1u);
    const QString kept = ran[0];
    const QDir folder = QFileInfo(kept).dir();

    const QByteArray planted = "MZ planted program";
    const QByteArray plantedDigest = QCryptographicHash::hash(planted, QCryptographicHash::Sha256).toHex();
    const struct {
        QByteArray served, digest, length;
        std::optional<QByteArray> signature;
        int status;
        const char* reason;
    } refused[] = {
        {planted, plantedDigest, "18", signer.sign(installer), 200, "signature does not verify"},
        {"MZ tampered bytes!", digest, "18", {}, 200, "does not match its SHA-256 digest"},
        {installer, digest, "19", {}, 200, "wrong size"},
        {installer, digest, "18", {}, 404, "could not be downloaded"},
    };
    for (const auto& r : refused) {
        events.clear();
        ran.clear();
        offerInstaller(r.served, r.digest, r.length, r.signature);
        if (r.status != 200) server.answer("/NuvikXR-1.3.0.exe", {r.status, "gone"});
        EXPECT_EQ(check(false), "");
        ASSERT_EQ(types(), (std::vector<QString>{"checking-for-update", "update-available", "error"}))
            << r.reason;
        EXPECT_NE(events[2].error->toStdString().find(r.reason), std::string::npos)
            << events[2].error->toStdString();
        EXPECT_TRUE(ran.empty());
        QFile earlier(kept);
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly)) << r.reason;
        EXPECT_EQ(earlier.readAll(), installer) << r.reason;
        // Nor is anything of the refused download left beside it.
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{"NuvikXR-1.3.0.exe"}) << r.reason;
    }
}

TEST_F(Updater, WhatACutShortDownloadLeftOfTheInstallerIsRemovedAndNothingElse) {
    const QDir folder(QString::fromStdString((env.root() / "updates").string()));
    ASSERT_TRUE(folder.mkpath("."));
    const QStringList planted{"NuvikXR-1.3.0.exe.Ab12Cd.part", "NuvikXR-1.3.0.exe.notes.part",
                              "NuvikXR-1.3.0.exe.Ab12Cd.txt", "Other.exe.Ab12Cd.part", "NuvikXR-1.3.0.exe"};
    for (const QString& name : planted) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left");
    }
    const QByteArray installer = "MZ installer bytes";
    offerInstaller(installer, QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex(), "18");
    EXPECT_EQ(check(false), "");
    ASSERT_EQ(ran.size(), 1u);
    QStringList left = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(left, (QStringList{"NuvikXR-1.3.0.exe", "NuvikXR-1.3.0.exe.Ab12Cd.txt",
                                 "NuvikXR-1.3.0.exe.notes.part", "Other.exe.Ab12Cd.part"}));
    QFile saved(ran[0]);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), installer);
}

// A build whose defaults could never install an update (a placeholder feed and no key, as a
// release build without its key is) asks nothing and never takes over the screen.
TEST(UpdateService, WithoutAFeedOrAKeyNoCheckRunsAndNoUpdateScreenShows) {
    Logged logged;
    testsupport::TempEnv env;
    nvx::testing::Signer signer;
    LocalHttpServer server;
    ASSERT_TRUE(server.ok());
    server.answer("/appcast.xml", {200, feed(item("9.0.0")), "application/xml"});
    QObject stack;
    nvx::AppRouter::instance().attach(&stack);
    int blocked = 0;
    auto watch = QObject::connect(&nvx::AppRouter::instance(), &nvx::AppRouter::blockForUpdateRequested,
                                  [&] { ++blocked; });
    const struct {
        QString feed;
        bool key;
        bool asks;
    } cases[] = {
        {"https://nuvikxr.example/appcast.xml", false, false},
        {server.url("/appcast.xml"), false, false},
        {"", true, false},
        {server.url("/appcast.xml"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feed.toStdString() + (c.key ? " with a key" : " without a key"));
        auto updater =
            std::make_unique<nvx::AppcastUpdater>("1.2.0", QString::fromStdString(env.root().string()));
        updater->setPublicKey(c.key ? signer.publicKey() : QByteArray());
        updater->setFeedUrl(c.feed);
        EXPECT_EQ(updater->checks(), c.asks);
        nvx::InAppUpdateService service{std::move(updater), 10ms};
        service.updater().setListener([&](const UpdaterEvent& e) { service.onUpdaterEvent(e); });
        const auto before = server.requests().size();
        blocked = 0;
        for (bool background : {true, false}) {
            auto check = service.checkForUpdates(background);
            ASSERT_TRUE(finish(check));
        }
        runFor(20ms);
        EXPECT_EQ(server.requests().size(), before + (c.asks ? 2 : 0));
        EXPECT_EQ(service.hasStatus(), c.asks);
        EXPECT_EQ(blocked, c.asks ? 1 : 0);
        nvx::AppRouter::instance().updateViewClosed();
    }
    QObject::disconnect(watch);
    nvx::AppRouter::instance().attach(nullptr);
    EXPECT_EQ(logged.count("The app has no update signing key: updates are not checked"), 2u) << logged.log();
}

TEST_F(Updater, AnInstallerLargerThanAllowedIsNotKept) {
    QByteArray installer(4096, 'x');
    offerInstaller(installer, QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex(), "0");
    updater.setMaxDownloadBytes(1000);
    EXPECT_EQ(check(false), "");
    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(types(), (std::vector<QString>{"checking-for-update", "update-available", "error"}));
    EXPECT_NE(events[2].error->toStdString().find("wrong size"), std::string::npos);
    EXPECT_FALSE(
        QFile::exists(QString::fromStdString((env.root() / "updates" / "NuvikXR-1.3.0.exe").string())));
}

TEST_F(Updater, AnInstallerThatDoesNotStartIsAnError) {
    QByteArray installer = "MZ";
    offerInstaller(installer, QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex(), "2");
    runnerWorks = false;
    EXPECT_EQ(check(false), "");
    EXPECT_EQ(types(), (std::vector<QString>{"checking-for-update", "update-available", "update-downloaded",
                                             "error"}));
}

TEST(UpdaterFeed, OnlyAnHttpsFeedOrOneOnThisMachineIsTaken) {
    nvx::AppcastUpdater updater{"1.0", "/nonexistent"};
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.example/appcast.xml", true},
        {"http://127.0.0.1:8080/a.xml", true},
        {"http://localhost/a.xml", true},
        {"http://[::1]/a.xml", true},
        {"http://updates.example/appcast.xml", false},
        {"ftp://updates.example/a.xml", false},
        {"file:///tmp/appcast.xml", false},
        {"not a url", false},
    };
    for (const auto& [url, taken] : cases) {
        if (taken)
            EXPECT_NO_THROW(updater.setFeedUrl(url)) << url;
        else
            EXPECT_THROW(updater.setFeedUrl(url), std::runtime_error) << url;
    }
    // With no feed, a check asks nothing and says nothing.
    updater.setFeedUrl("");
    int heard = 0;
    updater.setListener([&](const UpdaterEvent&) { ++heard; });
    auto task = updater.checkForUpdates(false);
    EXPECT_TRUE(finish(task));
    EXPECT_EQ(heard, 0);
}

}  // namespace
