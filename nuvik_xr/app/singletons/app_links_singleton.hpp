#pragma once
#include "models/app_links.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

struct AppLinksSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::AppLinks)
    QML_NAMED_ELEMENT(AppLinks)
    QML_SINGLETON

  public:
    static AppLinks* create(QQmlEngine*, QJSEngine*) { return kept(&AppLinks::instance()); }
};

}  // namespace nvx
