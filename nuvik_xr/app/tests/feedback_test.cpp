// The support prompt's schedule over many starts, its stored times, and the dialog it asks for.
#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTemporaryDir>

#include "data/json_settings_format.hpp"
#include "foundation/app_router.hpp"
#include "foundation/ui.hpp"
#include "qt_test_app.hpp"
#include "services/user_feedback_service.hpp"

namespace {

using nvx::testing::finish;

struct Prompt : ::testing::Test {
    QTemporaryDir folder;
    QDateTime now = QDateTime::fromString("2026-12-14 17:30:05.120", "yyyy-MM-dd HH:mm:ss.zzz");
    nvx::AppReviewTracker tracker{[this] { return store(); }, [this] { return now; }};

    std::unique_ptr<QSettings> store() {
        return std::make_unique<QSettings>(folder.filePath("preferences.json"), nvx::jsonSettingsFormat());
    }
    // One start, then the dashboard openings of that start, hours after it; whether each was due.
    std::vector<bool> start(const std::vector<int>& openingsAfterHours = {0}) {
        tracker.recordLaunch();
        std::vector<bool> due;
        QDateTime started = now;
        for (int hours : openingsAfterHours) {
            now = started.addSecs(hours * 3600LL);
            due.push_back(tracker.shouldReview());
        }
        return due;
    }
};

TEST_F(Prompt, LaunchesAreCountedAndTheFirstDateIsWrittenOnce) {
    tracker.recordLaunch();
    QString first = store()->value("should_review_first_launch_date").toString();
    EXPECT_EQ(first, "2026-12-14 17:30:05.120");
    now = now.addDays(3);
    tracker.recordLaunch();
    EXPECT_EQ(store()->value("should_review_times_launched").toLongLong(), 2);
    EXPECT_EQ(store()->value("should_review_times_launched").typeId(), QMetaType::LongLong);
    EXPECT_EQ(store()->value("should_review_first_launch_date").toString(), first);
}

TEST_F(Prompt, FromTheEighthStartThenEveryFourthAndNeverTwiceInADay) {
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(start({0, 1}), (std::vector<bool>{false, false})) << "start " << n;
    // Start 8: due at the first opening only.
    EXPECT_EQ(start({0, 30}), (std::vector<bool>{true, false}));
    for (int n = 9; n <= 11; ++n) EXPECT_EQ(start({48}), std::vector<bool>{false}) << "start " << n;
    // Start 12, long after the last prompt: due.
    EXPECT_EQ(start({72}), std::vector<bool>{true});
    EXPECT_EQ(start({100}), std::vector<bool>{false});  // 13
    for (int n = 14; n <= 15; ++n) start({100});
    // Start 16 within a day of the last prompt: not due; then start 20 is the next chance.
    now = QDateTime::fromString(store()->value("should_review_last_returned_true").toString(),
                                "yyyy-MM-dd HH:mm:ss.zzz");
    EXPECT_EQ(start({23}), std::vector<bool>{false});
    for (int n = 17; n <= 19; ++n) EXPECT_EQ(start({100}), std::vector<bool>{false});
    EXPECT_EQ(start({100}), std::vector<bool>{true});  // 20
}

TEST_F(Prompt, AStartWithoutTheDashboardPassesTheFirstPromptOn) {
    for (int n = 1; n <= 8; ++n) start({});
    EXPECT_EQ(start({0}), std::vector<bool>{true});  // 9, and cool-down begins
    EXPECT_EQ(store()->value("should_review_in_times_launched_cool_down_mode").toBool(), true);
    EXPECT_EQ(start({30}), std::vector<bool>{false});  // 10
    EXPECT_EQ(start({30}), std::vector<bool>{false});  // 11
    EXPECT_EQ(start({30}), std::vector<bool>{true});   // 12
}

TEST_F(Prompt, TheMasterSwitchOffSuppressesItForGood) {
    store()->setValue("should_review_should_review", false);
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(start({0}), std::vector<bool>{false}) << "start " << n;
}

TEST_F(Prompt, ALastPromptAheadOfNowBlocksOnlyWithinADay) {
    const std::pair<int, bool> cases[] = {{30, true}, {10, false}, {-25, true}, {-23, false}};
    for (const auto& [hoursAhead, due] : cases) {
        QTemporaryDir fresh;
        nvx::AppReviewTracker t{[&fresh] {
                                    return std::make_unique<QSettings>(fresh.filePath("p.json"),
                                                                       nvx::jsonSettingsFormat());
                                },
                                [this] { return now; }};
        auto s = std::make_unique<QSettings>(fresh.filePath("p.json"), nvx::jsonSettingsFormat());
        s->setValue("should_review_times_launched", QVariant::fromValue<qlonglong>(8));
        s->setValue("should_review_last_returned_true",
                    nvx::formatReviewTime(now.addSecs(hoursAhead * 3600LL)));
        s.reset();
        EXPECT_EQ(t.shouldReview(), due) << hoursAhead << " hours ahead";
    }
}

TEST(ReviewTime, TheStoredFormReadsBackAndOtherTextsDoNot) {
    QDateTime t = QDateTime::fromString("2026-02-03 09:05:07.004", "yyyy-MM-dd HH:mm:ss.zzz");
    EXPECT_EQ(nvx::formatReviewTime(t), "2026-02-03 09:05:07.004");
    EXPECT_EQ(nvx::parseReviewTime("2026-02-03 09:05:07.004"), t);
    EXPECT_EQ(nvx::parseReviewTime("2026-02-03 09:05:07.004321"), t);  // microseconds
    for (const char* bad :
         {"", "yesterday", "2026-02-03T09:05:07.004", "2026-13-03 09:05:07.004", "2026-02-03 09:05:07"})
        EXPECT_FALSE(nvx::parseReviewTime(bad)) << bad;
}

struct Dialog : Prompt {
    QObject stack;
    std::vector<std::pair<int, QString>> shown;
    QMetaObject::Connection connection;
    void SetUp() override {
        nvx::AppRouter::instance().attach(&stack);
        connection = QObject::connect(&nvx::UI::instance(), &nvx::UI::donationDialogShown,
                                      [this](int id, const QString& title, const QString& message) {
                                          shown.push_back({id, title + "|" + message});
                                      });
        auto s = store();
        s->setValue("should_review_times_launched", QVariant::fromValue<qlonglong>(7));
    }
    void TearDown() override {
        QObject::disconnect(connection);
        nvx::AppRouter::instance().attach(nullptr);
    }
};

TEST_F(Dialog, ADuePromptShowsTheSupportDialogUntilTheDonationButtonClosesIt) {
    nvx::UserFeedbackService service{
        nvx::AppReviewTracker{[this] { return store(); }, [this] { return now; }}};
    auto init = service.init();  // start 8
    ASSERT_TRUE(finish(init));
    QObject screen;
    auto asked = service.showRatingDialogIfNeeded(&screen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second,
              "Support Our Development|If you're enjoying Nuvik XR, consider supporting our work. Your "
              "contribution "
              "helps us continue improving the app and adding new features.");
    EXPECT_FALSE(asked.isReady());
    nvx::UI::instance().dialogButton(shown[0].first, true);  // the donation button's press
    EXPECT_TRUE(asked.isReady());
    EXPECT_FALSE(nvx::UI::instance().isDialogOpen(shown[0].first));
    // Not again during this start.
    auto again = service.showRatingDialogIfNeeded(&screen);
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(Dialog, AScreenThatHasGoneGetsNoDialogButThePromptCounts) {
    nvx::UserFeedbackService service{
        nvx::AppReviewTracker{[this] { return store(); }, [this] { return now; }}};
    auto init = service.init();
    ASSERT_TRUE(finish(init));
    QQuickItem screen;  // in no window: not shown
    auto asked = service.showRatingDialogIfNeeded(&screen);
    EXPECT_TRUE(asked.isReady());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(store()->value("should_review_last_returned_true").toString(), "2026-12-14 17:30:05.120");
}

}  // namespace
