#pragma once
#include "foundation/ui.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

struct UISingleton {
    Q_GADGET
    QML_FOREIGN(nvx::UI)
    QML_NAMED_ELEMENT(UI)
    QML_SINGLETON

  public:
    static UI* create(QQmlEngine*, QJSEngine*) { return kept(&UI::instance()); }
};

}  // namespace nvx
