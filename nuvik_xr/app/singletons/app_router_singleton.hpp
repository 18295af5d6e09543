#pragma once
#include "foundation/app_router.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

struct AppRouterSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::AppRouter)
    QML_NAMED_ELEMENT(AppRouter)
    QML_SINGLETON

  public:
    static AppRouter* create(QQmlEngine*, QJSEngine*) { return kept(&AppRouter::instance()); }
};

}  // namespace nvx
