#pragma once
#include "services/analytics_service.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

// The started service; none when it was not started.
struct AnalyticsServiceSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::AnalyticsService)
    QML_NAMED_ELEMENT(AnalyticsService)
    QML_SINGLETON

  public:
    static AnalyticsService* create(QQmlEngine*, QJSEngine*) { return started<AnalyticsService>(); }
};

}  // namespace nvx
