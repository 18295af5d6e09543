#pragma once
// Addresses and keys the app talks to. Each is a plain-store preference whose default is
// given at build time; an empty value turns its feature off. Development builds default to
// empty, so no run of a development build reaches outside the machine unless told to.
#include <QString>

class QNetworkReply;

namespace nvx::settings {

// The update feed (an appcast document).
QString updateFeedUrl();
// The usage-event collection endpoint's base address, ending in "/".
QString analyticsEndpoint();
QString analyticsMeasurementId();
QString analyticsApiSecret();
// The maker's donation page, opened in the browser.
QString donationPageUrl();

// The plain-store keys of the above.
inline constexpr const char* kUpdateFeedUrl = "updateFeedUrl";
inline constexpr const char* kAnalyticsEndpoint = "analyticsEndpoint";
inline constexpr const char* kAnalyticsMeasurementId = "analyticsMeasurementId";
inline constexpr const char* kAnalyticsApiSecret = "analyticsApiSecret";
inline constexpr const char* kDonationPageUrl = "donationPageUrl";

// Why a network reply failed, without its address (an address may carry a key).
QString replyFailure(const QNetworkReply& reply);

// http:// is accepted only for this machine's own addresses (tests, a local mirror).
bool isSecureOrLocal(const QString& url);

}  // namespace nvx::settings
