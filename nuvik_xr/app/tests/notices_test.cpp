// Notices: de-duplicated per channel while shown, error texts cut at 400 characters.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>

#include <fstream>
#include <sstream>

#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "nuvik_native/errors.hpp"
#include "services/file_service.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using nvx::UI;

struct Shown {
    int id;
    QString kind;
    QString text;
};

struct Notices : ::testing::Test {
    void SetUp() override {
        nvx::LoggerService::instance().open(env.root());
        nvx::AppRouter::instance().attach(&stack);
        connection = QObject::connect(&UI::instance(), &UI::noticeShown,
                                      [this](int id, const QString& kind, const QString& text) {
                                          shown.push_back({id, kind, text});
                                      });
    }
    void TearDown() override {
        QObject::disconnect(connection);
        for (const auto& s : shown) UI::instance().noticeClosed(s.id);
        nvx::AppRouter::instance().attach(nullptr);
        nvx::LoggerService::instance().close();
    }
    std::string log() const {
        std::ifstream in(env.root() / "nuvikxr.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    testsupport::TempEnv env;
    QObject stack;
    QMetaObject::Connection connection;
    std::vector<Shown> shown;
};

TEST_F(Notices, TheSameTextTwiceWhileShownGivesOneNoticeAndAnInfoLine) {
    UI::instance().presentError("Failed to start");
    UI::instance().presentError("Failed to start");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "error");
    EXPECT_NE(log().find("Already displaying (error): Failed to start\n"), std::string::npos) << log();
}

TEST_F(Notices, ALongErrorIsCutAt400AndCanShowAgainOnceClosed) {
    QString text(500, 'x');
    auto first = UI::instance().presentError(text);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString(400, 'x') + "...");
    EXPECT_FALSE(first.isReady());
    UI::instance().noticeClosed(shown[0].id);
    EXPECT_TRUE(first.isReady());
    UI::instance().presentError(text);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(Notices, OnlyErrorsAreCut) {
    QString text(450, 's');
    UI::instance().presentSuccess(text);
    UI::instance().presentWarning(text);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, text);
    EXPECT_EQ(shown[1].text, text);
    EXPECT_EQ(shown[1].kind, "warning");
}

TEST_F(Notices, ANewTextReplacesTheChannelsEntry) {
    UI::instance().presentError("one");
    UI::instance().presentError("two");
    UI::instance().presentError("one");  // "two" is what the channel holds now
    ASSERT_EQ(shown.size(), 3u);
    UI::instance().presentSuccess("one");  // another channel
    EXPECT_EQ(shown.size(), 4u);
}

TEST_F(Notices, WarningsShareTheErrorChannel) {
    UI::instance().presentWarning("Failed to verify new display id, please toggle new added display");
    UI::instance().presentError("Failed to verify new display id, please toggle new added display");
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(Notices, ClosingAnOldNoticeKeepsTheNewerTextOfItsChannel) {
    UI::instance().presentError("one");
    UI::instance().presentError("two");
    UI::instance().noticeClosed(shown[0].id);
    UI::instance().presentError("two");
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(UI::instance().currentlyDisplayedMessages().value("error"), "two");
}

TEST_F(Notices, WithoutAScreenStackNothingShowsAndTheErrorIsLogged) {
    nvx::AppRouter::instance().attach(nullptr);
    auto done = UI::instance().presentError("lost");
    UI::instance().presentSuccess("lost too");
    EXPECT_TRUE(done.isReady());
    EXPECT_TRUE(shown.empty());
    EXPECT_NE(log().find("UI.errorSnackbar: context is null\n"), std::string::npos);
    EXPECT_NE(log().find("UI.successSnackBar: context is null\n"), std::string::npos);
    EXPECT_THROW(UI::instance().showProgressIndicator(), std::runtime_error);
}

TEST_F(Notices, AConfirmDialogRunsOnlyItsActionAndCompletesWhenClosed) {
    int shownId = 0;
    auto c = QObject::connect(&UI::instance(), &UI::dialogShown, [&](int id, auto&&...) { shownId = id; });
    int confirmed = 0;
    auto dialog = UI::instance().kDialog("message", "title", [&](nvx::DialogController) { ++confirmed; });
    QObject::disconnect(c);
    ASSERT_NE(shownId, 0);
    UI::instance().dialogButton(shownId, true);
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(dialog.isReady());               // the confirm action did not close it
    UI::instance().dialogButton(shownId, false);  // no cancel action: closes
    EXPECT_TRUE(dialog.isReady());
}

TEST_F(Notices, TheCalibrateDialogStopsShowingAfterDontShowAgain) {
    auto& registry = nvx::ServiceRegistry::instance();
    registry.clear();
    registry.put(std::make_unique<nvx::StorageService>())
        .open(QString::fromStdString((env.root() / "preferences.json").string()));
    std::vector<std::pair<int, QStringList>> dialogs;
    auto c = QObject::connect(
        &UI::instance(), &UI::dialogShown,
        [&](int id, const QString& title, const QString& message, const QString& no, const QString& yes) {
            dialogs.push_back({id, {title, message, no, yes}});
        });
    auto first = UI::instance().presentInformationalDialog("calibrate_1234");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].second[0], "Calibrate");
    EXPECT_EQ(dialogs[0].second[2], "Don't show again");
    EXPECT_EQ(dialogs[0].second[3], "Ok");
    UI::instance().dialogButton(dialogs[0].first, false);
    EXPECT_TRUE(first.isReady());
    EXPECT_FALSE(registry.get<nvx::StorageService>().canShowInfoDialog("calibrate_1234"));
    auto second = UI::instance().presentInformationalDialog("calibrate_1234");
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_NE(log().find("No need to show calibrate_1234 dialog\n"), std::string::npos);
    QObject::disconnect(c);
    registry.clear();
}

TEST_F(Notices, ATooltipMarkerOfAnotherKindIsLoggedAndTheTooltipShows) {
    auto& registry = nvx::ServiceRegistry::instance();
    registry.clear();
    registry.put(std::make_unique<nvx::StorageService>())
        .open(QString::fromStdString((env.root() / "preferences.json").string()));
    registry.get<nvx::StorageService>().store().setValue("tooltip.basic_button", "no");
    bool can = false;
    EXPECT_NO_THROW(can = UI::instance().canShowTooltip("basic_button"));
    EXPECT_TRUE(can);
    EXPECT_NE(log().find("tooltip.basic_button"), std::string::npos);
    UI::instance().setCanShowTooltip("basic_button");
    EXPECT_FALSE(UI::instance().canShowTooltip("basic_button"));
    registry.clear();
}

QCoro::Task<> failing(std::exception_ptr error) {
    if (error) std::rethrow_exception(error);
    co_return;
}

TEST_F(Notices, AFailedOperationIsLoggedAndShownWithItsTextForm) {
    const std::pair<std::exception_ptr, QString> cases[] = {
        {std::make_exception_ptr(nvx::AppException("Installer file not found")),
         "Exception: Installer file not found"},
        {std::make_exception_ptr(nuvik_native::NativeError("no device")), "NativeError(no device)"},
        {nullptr, ""},
    };
    for (const auto& [error, text] : cases) {
        shown.clear();
        auto done = nvx::guarded(failing(error));
        EXPECT_TRUE(done.isReady());
        if (text.isEmpty()) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << text.toStdString();
        EXPECT_EQ(shown[0].kind, "error");
        EXPECT_EQ(shown[0].text, text);
        EXPECT_NE(log().find(text.toStdString() + "\n"), std::string::npos) << log();
        UI::instance().noticeClosed(shown[0].id);
    }
}

TEST_F(Notices, AFailureOfAStepNobodyWaitsForGoesToTheReportOnly) {
    nvx::detach(failing(std::make_exception_ptr(nvx::AppException("lost"))));
    EXPECT_TRUE(shown.empty());
    EXPECT_NE(log().find("Unhandled error: Exception: lost\n"), std::string::npos) << log();
}

TEST_F(Notices, OpenFolderCreatesTheFolderAndARefusalShowsTheRedNotice) {
    std::vector<QString> opened;
    bool accept = true;
    nvx::FileService files("skydeck", [&](const QString& path) {
        opened.push_back(path);
        return accept;
    });
    QString folder = QString::fromStdString((env.root() / "a" / "b").string());
    auto first = files.openFolder(folder);
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(std::filesystem::is_directory(env.root() / "a" / "b"));
    EXPECT_EQ(opened, (std::vector<QString>{folder}));
    EXPECT_TRUE(shown.empty());
    accept = false;
    files.openFolder(folder);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Failed to open folder: " + folder);
}

TEST_F(Notices, TheRendererProgramIsFoundBesideTheAppNotInTheWorkingFolder) {
    static int argc = 1;
    static char name[] = "nuvik_xr_unit_tests";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    nvx::FileService files;
    ASSERT_FALSE(files.executablePath().isEmpty());
    EXPECT_EQ(files.arSpaceBinary(), files.executablePath() + "/binaries/skydeck");
    EXPECT_TRUE(QFileInfo(files.arSpaceBinary()).isAbsolute());
}

}  // namespace
