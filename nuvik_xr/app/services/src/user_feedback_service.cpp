#include "services/user_feedback_service.hpp"

#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>

#include "foundation/errors.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"

namespace nvx {

namespace {

const QString kShouldReview = "should_review_should_review";
const QString kTimesLaunched = "should_review_times_launched";
const QString kFirstLaunchDate = "should_review_first_launch_date";
const QString kCoolDown = "should_review_in_times_launched_cool_down_mode";
const QString kLastReturnedTrue = "should_review_last_returned_true";

// A stored flag that is not a bool counts as absent.
std::optional<bool> flag(QSettings& store, const QString& key) {
    QVariant value = store.value(key);
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

std::optional<qlonglong> count(QSettings& store, const QString& key) {
    QVariant value = store.value(key);
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int) return std::nullopt;
    return value.toLongLong();
}

// Whether `screen` is still on show: not destroyed and, for a view item, visible in a window.
bool stillShown(const QPointer<QObject>& screen) {
    if (!screen) return false;
    if (auto* item = qobject_cast<QQuickItem*>(screen.data())) return item->window() && item->isVisible();
    return true;
}

}  // namespace

QString formatReviewTime(const QDateTime& local) {
    // QDateTime keeps milliseconds only, so the microseconds are always zero here.
    return local.toString("yyyy-MM-dd HH:mm:ss.zzz");
}

std::optional<QDateTime> parseReviewTime(const QString& text) {
    static const QRegularExpression form(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})(\d{3})?$)");
    auto match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(match.captured(1), "yyyy-MM-dd HH:mm:ss.zzz");
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

AppReviewTracker::AppReviewTracker()
    : open_(openPlainStore), now_([] { return QDateTime::currentDateTime(); }) {}

void AppReviewTracker::ensureFirstLaunchDate(QSettings& store) {
    if (!store.contains(kFirstLaunchDate)) store.setValue(kFirstLaunchDate, formatReviewTime(now_()));
}

void AppReviewTracker::recordLaunch() {
    auto store = open_();
    store->setValue(kTimesLaunched,
                    QVariant::fromValue<qlonglong>(count(*store, kTimesLaunched).value_or(0) + 1));
    store->sync();
    ensureFirstLaunchDate(*store);
}

bool AppReviewTracker::shouldReview() {
    auto store = open_();
    if (flag(*store, kShouldReview) == false) return false;
    ensureFirstLaunchDate(*store);
    const qlonglong n = count(*store, kTimesLaunched).value_or(1);
    if (flag(*store, kCoolDown) != true) {
        if (n < kFirstPrompt) return false;
        store->setValue(kCoolDown, true);
    } else if (!(n > kFirstPrompt && (n - kFirstPrompt) % kEvery == 0)) {
        return false;
    }
    const QDateTime now = now_();
    if (auto last = parseReviewTime(store->value(kLastReturnedTrue).toString())) {
        // Whole days either way, truncated: less than 24 hours apart blocks the prompt, also
        // when the stored time lies ahead after the clock was set back.
        if (last->msecsTo(now) / (24LL * 3600 * 1000) == 0) return false;
    }
    store->setValue(kLastReturnedTrue, formatReviewTime(now));
    return true;
}

UserFeedbackService& UserFeedbackService::to() {
    return service<UserFeedbackService>();
}

QCoro::Task<> UserFeedbackService::init() {
    tracker_.recordLaunch();
    co_return;
}

QCoro::Task<> UserFeedbackService::showRatingDialogIfNeeded(QObject* screen) {
    QPointer<QObject> asking(screen);
    if (!tracker_.shouldReview()) co_return;
    if (!stillShown(asking)) co_return;
    auto shown =
        UI::instance().presentDonationDialog("Support Our Development",
                                             "If you're enjoying Nuvik XR, consider supporting our work. "
                                             "Your contribution helps us continue improving the "
                                             "app and adding new features.",
                                             [](DialogController dialog) { dialog.close(); });
    co_await std::move(shown);
}

void UserFeedbackService::showRatingDialogIfNeededFrom(QObject* screen) {
    detach(showRatingDialogIfNeeded(screen));
}

}  // namespace nvx
