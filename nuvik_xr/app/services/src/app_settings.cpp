#include "services/app_settings.hpp"

#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QUrl>

#include "foundation/storage_service.hpp"

namespace nvx::settings {

namespace {

QString setting(const char* key, const char* built_in) {
    auto store = openPlainStore();
    QVariant value = store->value(key);
    return value.isValid() ? value.toString().trimmed() : QString::fromUtf8(built_in);
}

}  // namespace

QString updateFeedUrl() {
    return setting(kUpdateFeedUrl, NV_UPDATE_FEED_URL);
}
QString analyticsEndpoint() {
    return setting(kAnalyticsEndpoint, NV_ANALYTICS_ENDPOINT);
}
QString analyticsMeasurementId() {
    return setting(kAnalyticsMeasurementId, NV_ANALYTICS_MEASUREMENT_ID);
}
QString analyticsApiSecret() {
    return setting(kAnalyticsApiSecret, NV_ANALYTICS_API_SECRET);
}
QString donationPageUrl() {
    return setting(kDonationPageUrl, NV_DONATION_URL);
}

QString replyFailure(const QNetworkReply& reply) {
    int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) return QString("the server answered HTTP %1").arg(status);
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error());
    return QString("network error %1")
        .arg(name ? QString(name) : QString::number(static_cast<int>(reply.error())));
}

bool isSecureOrLocal(const QString& url) {
    QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return false;
    if (parsed.scheme() == "https") return true;
    if (parsed.scheme() != "http") return false;
    QString host = parsed.host();
    if (host == "localhost") return true;
    QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace nvx::settings
