#include "services/analytics_service.hpp"

#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "services/app_settings.hpp"

namespace nvx {

namespace {

void appendJsonString(QByteArray& out, const QString& text) {
    out += '"';
    for (char c : text.toUtf8()) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20)
            out += QByteArray::fromStdString(fmt::format("\\u{:04x}", byte));
        else
            out += c;
    }
    out += '"';
}

void appendJsonValue(QByteArray& out, const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool: out += value.toBool() ? "true" : "false"; break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: out += QByteArray::number(value.toLongLong()); break;
        case QMetaType::Double: {
            double d = value.toDouble();
            if (std::isfinite(d))
                out += QByteArray::fromStdString(fmt::format("{}", d));
            else
                out += "null";
            break;
        }
        default:
            if (value.isNull())
                out += "null";
            else
                appendJsonString(out, value.toString());
    }
}

QString systemLanguageTag() {
    QString name = QLocale::system().name();
    if (name.isEmpty() || name == "C" || name == "POSIX") return "en-US";
    return name.replace('_', '-');
}

AnalyticsSession::Poster networkPoster(QNetworkAccessManager* network) {
    return [network](const QUrl& url, const QByteArray& body, const QString& language, const QString& event) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Accept-Language", language.toUtf8());
        request.setTransferTimeout(30'000);
        QNetworkReply* reply = network->post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, event] {
            if (reply->error() != QNetworkReply::NoError)
                logDebug(("Usage event " + event + " was not sent: " + settings::replyFailure(*reply))
                             .toStdString());
            reply->deleteLater();
        });
    };
}

}  // namespace

bool isReservedEventName(const QString& name) {
    static const QSet<QString> reserved{"ad_activeview",
                                        "ad_click",
                                        "ad_exposure",
                                        "ad_impression",
                                        "ad_query",
                                        "ad_reward",
                                        "adunit_exposure",
                                        "app_background",
                                        "app_clear_data",
                                        "app_exception",
                                        "app_remove",
                                        "app_store_refund",
                                        "app_store_subscription_cancel",
                                        "app_store_subscription_convert",
                                        "app_store_subscription_renew",
                                        "app_uninstall",
                                        "app_update",
                                        "app_upgrade",
                                        "click",
                                        "dynamic_link_app_open",
                                        "dynamic_link_app_update",
                                        "dynamic_link_first_open",
                                        "error",
                                        "file_download",
                                        "firebase_campaign",
                                        "firebase_in_app_message_action",
                                        "firebase_in_app_message_dismiss",
                                        "firebase_in_app_message_impression",
                                        "first_open",
                                        "first_visit",
                                        "form_start",
                                        "form_submit",
                                        "in_app_purchase",
                                        "notification_dismiss",
                                        "notification_foreground",
                                        "notification_open",
                                        "notification_receive",
                                        "os_update",
                                        "page_view",
                                        "screen_view",
                                        "scroll",
                                        "session_start",
                                        "session_start_with_rollout",
                                        "user_engagement",
                                        "video_complete",
                                        "video_progress",
                                        "video_start",
                                        "view_search_results"};
    return reserved.contains(name);
}

QString isoUtc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    auto seconds = micros / 1'000'000;
    auto fraction = micros % 1'000'000;
    if (fraction < 0) {
        fraction += 1'000'000;
        seconds -= 1;
    }
    std::tm utc = fmt::gmtime(static_cast<std::time_t>(seconds));
    std::string text = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}", utc, fraction / 1000);
    if (fraction % 1000 != 0) text += fmt::format("{:03}", fraction % 1000);
    return QString::fromStdString(text + "Z");
}

AnalyticsConfig AnalyticsConfig::fromSettings() {
    return {settings::analyticsEndpoint(), settings::analyticsMeasurementId(),
            settings::analyticsApiSecret()};
}

std::optional<QString> AnalyticsConfig::problem() const {
    if (endpoint.isEmpty()) return QString("no collection endpoint is set");
    if (!settings::isSecureOrLocal(endpoint))
        return QString("the collection endpoint is not an HTTPS address");
    if (!QRegularExpression("^G-[A-Z0-9]{10}$").match(measurementId).hasMatch())
        return QString("the measurement id is not set or has the wrong form");
    if (!QRegularExpression("^[A-Za-z0-9_-]{22}$").match(apiSecret).hasMatch())
        return QString("the API secret is not set or has the wrong form");
    return std::nullopt;
}

AnalyticsSession::AnalyticsSession(QString userId, AnalyticsConfig config, Poster post, Clock now)
    : userId_(std::move(userId)),
      config_(std::move(config)),
      post_(std::move(post)),
      now_(std::move(now)),
      start_(now_()),
      sessionId_(isoUtc(start_)) {}

QUrl AnalyticsSession::url() const {
    // The form the service documents, taken as it is.
    return QUrl(config_.endpoint + "mp/collect?measurement_id=" + config_.measurementId +
                "&api_secret=" + config_.apiSecret);
}

QByteArray AnalyticsSession::body(const QString& name, const EventParams& params) const {
    auto engagement = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - start_).count();
    EventParams all{{"engagement_time_msec", QVariant::fromValue<qlonglong>(engagement)},
                    {"session_id", sessionId_}};
    for (const auto& [key, value] : params) {
        // Named outside the lambda: clang before 16 cannot capture a structured binding.
        const auto& wanted = key;
        auto same =
            std::find_if(all.begin(), all.end(), [&wanted](const auto& p) { return p.first == wanted; });
        if (same != all.end())
            same->second = value;
        else
            all.emplace_back(key, value);
    }
    QByteArray out = "{\"client_id\":\"windows\",\"user_id\":";
    appendJsonString(out, userId_);
    out += ",\"events\":[{\"name\":";
    appendJsonString(out, name);
    out += ",\"params\":{";
    bool first = true;
    for (const auto& [key, value] : all) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        appendJsonValue(out, value);
    }
    out += "}}]}";
    return out;
}

void AnalyticsSession::sendEvent(const QString& name, const EventParams& params) {
    if (isReservedEventName(name)) return;
    post_(url(), body(name, params), systemLanguageTag(), name);
}

QCoro::Task<> AnalyticsReporter::initAnalytics() {
    disabled_ = false;
    if (initialised_) co_return;
    try {
        auto store = openPlainStore();
        QString userId = store->value("userId").toString();
        if (userId.isEmpty()) {
            userId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            store->setValue("userId", userId);
            store->sync();
            if (store->status() != QSettings::NoError)
                throw std::runtime_error("the user id could not be stored");
        }
        AnalyticsConfig config = AnalyticsConfig::fromSettings();
        if (auto why = config.problem()) {
            logInfo(("Usage events are off: " + *why).toStdString());
            co_return;
        }
        session_ = std::make_unique<AnalyticsSession>(userId, std::move(config), post_, now_);
        initialised_ = true;
        if (!disabled_) sendEvent("app_launch", {{"platform", "windows"}});
    } catch (const std::exception&) {
        session_.reset();
        initialised_ = false;
    }
}

void AnalyticsReporter::sendEvent(const QString& name, const EventParams& params) {
    if (!initialised_ || disabled_ || !session_) return;
    session_->sendEvent(name, params);
}

AnalyticsService::AnalyticsService()
    : network_(std::make_unique<QNetworkAccessManager>()),
      reporter_(networkPoster(network_.get()), [] { return std::chrono::system_clock::now(); }) {}

AnalyticsService::AnalyticsService(AnalyticsSession::Poster post, AnalyticsSession::Clock now)
    : reporter_(std::move(post), std::move(now)) {}

AnalyticsService::~AnalyticsService() = default;

QCoro::Task<> AnalyticsService::init() {
    co_await reporter_.initAnalytics();
}

void AnalyticsService::logArDevice(const nuvik_native::ArDevice& device) {
    const QString name = QString::fromStdString(device.name);
    const QString brand = QString::fromStdString(device.brand);
    reporter_.sendEvent("ar_devices", {{"name", name}, {"brand", brand}});
    const QString marker = "brand_" + brand;
    auto& storage = service<StorageService>();
    bool logged = false;
    try {
        logged = storage.isLogged(marker);
    } catch (const std::exception& error) {
        // A damaged marker: the brand counts as new and the marker is written anew.
        logError(error);
    }
    if (!logged) {
        reporter_.sendEvent("ar_brands", {{"brand", brand}});
        storage.setLogged(marker);
    }
}

void AnalyticsService::logArDeviceOf(const QString& name, const QString& brand) {
    nuvik_native::ArDevice device;
    device.name = name.toStdString();
    device.brand = brand.toStdString();
    logArDevice(device);
}

}  // namespace nvx
