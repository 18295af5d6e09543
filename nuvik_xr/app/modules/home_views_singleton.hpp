#pragma once
#include "modules/home_views.hpp"
#include "modules/view_module.hpp"

namespace nvx {

struct HomeViewsSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::HomeViews)
    QML_NAMED_ELEMENT(HomeViews)
    QML_SINGLETON

  public:
    static HomeViews* create(QQmlEngine*, QJSEngine*) { return kept(&HomeViews::instance()); }
};

}  // namespace nvx
