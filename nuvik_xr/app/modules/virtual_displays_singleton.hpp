#pragma once
#include "modules/view_module.hpp"
#include "modules/virtual_display_views.hpp"

namespace nvx {

struct VirtualDisplaysSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::VirtualDisplayViews)
    QML_NAMED_ELEMENT(VirtualDisplays)
    QML_SINGLETON

  public:
    static VirtualDisplayViews* create(QQmlEngine*, QJSEngine*) {
        return kept(&VirtualDisplayViews::instance());
    }
};

}  // namespace nvx
