#pragma once
// The support prompt: launches are counted at start, and the dashboard asks whether the
// "Support Our Development" dialog is due (from the eighth start on, then every fourth, never
// twice within 24 hours). Everything lives in the plain store.
#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace nvx {

// "2026-12-14 17:30:05.120", local time; microseconds follow when they are not zero.
QString formatReviewTime(const QDateTime& local);
// Both forms above; none for any other text.
std::optional<QDateTime> parseReviewTime(const QString& text);

class AppReviewTracker {
  public:
    using StoreOpener = std::function<std::unique_ptr<QSettings>()>;
    using Clock = std::function<QDateTime()>;

    static constexpr int kFirstPrompt = 8;
    static constexpr int kEvery = 4;

    // The app's plain store and the local clock.
    AppReviewTracker();
    AppReviewTracker(StoreOpener open, Clock now) : open_(std::move(open)), now_(std::move(now)) {}

    // One more start.
    void recordLaunch();
    // Whether the prompt is due now; a due answer counts as a prompt.
    bool shouldReview();

  private:
    void ensureFirstLaunchDate(QSettings& store);

    StoreOpener open_;
    Clock now_;
};

class UserFeedbackService : public QObject {
    Q_OBJECT

  public:
    UserFeedbackService() = default;
    explicit UserFeedbackService(AppReviewTracker tracker) : tracker_(std::move(tracker)) {}

    static UserFeedbackService& to();

    QCoro::Task<> init();
    // Shows the support dialog over `screen` when the prompt is due and the screen is still
    // shown; completes when the dialog has closed.
    QCoro::Task<> showRatingDialogIfNeeded(QObject* screen);
    // For the views: the same, not waited for.
    Q_INVOKABLE void showRatingDialogIfNeededFrom(QObject* screen);

    AppReviewTracker& tracker() { return tracker_; }

  private:
    AppReviewTracker tracker_;
};

}  // namespace nvx
