#pragma once
#include "modules/ar_views.hpp"
#include "modules/view_module.hpp"

namespace nvx {

struct ArViewsSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::ArViews)
    QML_NAMED_ELEMENT(ArViews)
    QML_SINGLETON

  public:
    static ArViews* create(QQmlEngine*, QJSEngine*) { return kept(&ArViews::instance()); }
};

}  // namespace nvx
