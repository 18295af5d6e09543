#include "modules/periph_views.hpp"

#include <QQmlContext>
#include <QVariantMap>

#include "services/app_settings.hpp"
#include "services/service_registry.hpp"

namespace nvx {

void registerPeriphViewTypes(QQmlEngine& engine) {
    auto& registry = ServiceRegistry::instance();
    if (registry.has<InAppUpdateService>())
        qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "InAppUpdateService", &registry.get<InAppUpdateService>());
    if (registry.has<UserFeedbackService>())
        qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "UserFeedbackService", &registry.get<UserFeedbackService>());
    if (registry.has<AnalyticsService>())
        qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "AnalyticsService", &registry.get<AnalyticsService>());
    QVariantMap links = engine.rootContext()->contextProperty("appLinks").toMap();
    links["donation"] = settings::donationPageUrl();
    engine.rootContext()->setContextProperty("appLinks", links);
}

}  // namespace nvx
