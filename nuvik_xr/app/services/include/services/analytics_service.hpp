#pragma once
// Usage events, posted to a collection endpoint of the GA4 Measurement Protocol: one at each
// start, one each time the AR workspace opens for a pair of glasses, and one the first time a
// glasses brand is seen. Nobody waits for a post; a failed one is logged (without its address,
// which carries the key) and dropped.
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "nuvik_native/records.hpp"

namespace nvx {

// Event parameters in their order.
using EventParams = std::vector<std::pair<QString, QVariant>>;

// Whether the collection service keeps `name` for itself.
bool isReservedEventName(const QString& name);

// ISO-8601 in UTC with milliseconds, and microseconds when they are not zero.
QString isoUtc(std::chrono::system_clock::time_point time);

struct AnalyticsConfig {
    QString endpoint;       // base address, ending in "/"
    QString measurementId;  // "G-" and 10 capital letters and digits
    QString apiSecret;      // 22 characters of the URL-safe Base64 alphabet

    // The app's settings.
    static AnalyticsConfig fromSettings();
    // Why these cannot be used, or none.
    std::optional<QString> problem() const;
};

class AnalyticsSession {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Posts one request and does not wait for it.
    using Poster = std::function<void(const QUrl& url, const QByteArray& body, const QString& language,
                                      const QString& event)>;

    AnalyticsSession(QString userId, AnalyticsConfig config, Poster post,
                     Clock now = std::chrono::system_clock::now);

    const QString& userId() const { return userId_; }
    const QString& sessionId() const { return sessionId_; }

    void sendEvent(const QString& name, const EventParams& params);
    // The request's parts, as sendEvent builds them.
    QUrl url() const;
    QByteArray body(const QString& name, const EventParams& params) const;

  private:
    QString userId_;
    AnalyticsConfig config_;
    Poster post_;
    Clock now_;
    std::chrono::system_clock::time_point start_;
    QString sessionId_;
};

class AnalyticsReporter {
  public:
    // Where the sessions post, and their clock (tests give their own).
    AnalyticsReporter(AnalyticsSession::Poster post, AnalyticsSession::Clock now)
        : post_(std::move(post)), now_(std::move(now)) {}

    QCoro::Task<> initAnalytics();
    void sendEvent(const QString& name, const EventParams& params);

    bool initialised() const { return initialised_; }
    bool disabled() const { return disabled_; }
    const AnalyticsSession* session() const { return session_.get(); }

  private:
    AnalyticsSession::Poster post_;
    AnalyticsSession::Clock now_;
    std::unique_ptr<AnalyticsSession> session_;
    bool initialised_ = false;
    bool disabled_ = true;
};

class AnalyticsService : public QObject {
    Q_OBJECT

  public:
    // Posts with Qt Network.
    AnalyticsService();
    // Posts through `post` (tests).
    AnalyticsService(AnalyticsSession::Poster post, AnalyticsSession::Clock now);
    ~AnalyticsService() override;

    QCoro::Task<> init();
    void logArDevice(const nuvik_native::ArDevice& device);
    // For the views.
    Q_INVOKABLE void logArDeviceOf(const QString& name, const QString& brand);

    AnalyticsReporter& reporter() { return reporter_; }

  private:
    std::unique_ptr<QNetworkAccessManager> network_;
    AnalyticsReporter reporter_;
};

}  // namespace nvx
