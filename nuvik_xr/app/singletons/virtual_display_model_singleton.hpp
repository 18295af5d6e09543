#pragma once
#include "models/virtual_display_model.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

struct VirtualDisplayModelSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::VirtualDisplayModel)
    QML_NAMED_ELEMENT(VirtualDisplayModel)
    QML_SINGLETON

  public:
    static VirtualDisplayModel* create(QQmlEngine*, QJSEngine*) {
        return kept(&VirtualDisplayModel::instance());
    }
};

}  // namespace nvx
