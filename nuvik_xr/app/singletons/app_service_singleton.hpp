#pragma once
#include "services/app_service.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

// The one handed to shareWithViews.
struct AppServiceSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::AppService)
    QML_NAMED_ELEMENT(AppService)
    QML_SINGLETON

  public:
    static AppService* create(QQmlEngine*, QJSEngine*) { return kept(sharedAppService()); }
};

}  // namespace nvx
