#include "models/app_links.hpp"

#include "services/app_settings.hpp"

namespace nvx {

AppLinks& AppLinks::instance() {
    static AppLinks links;
    return links;
}

QVariantMap AppLinks::defaults() {
    return {{"docs", QStringLiteral(NV_DOCS_URL) + "/docs/getting-started/"},
            {"website", QStringLiteral(NV_WEBSITE_URL)},
            {"donation", settings::donationPageUrl()},
            {"features", QStringLiteral(NV_DOCS_URL) + "/docs/category/features-1"}};
}

void AppLinks::setLinks(const QVariantMap& links) {
    links_ = links;
    emit changed();
}

}  // namespace nvx
