#pragma once
#include "services/update_service.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

// The started service; none when it was not started.
struct InAppUpdateServiceSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::InAppUpdateService)
    QML_NAMED_ELEMENT(InAppUpdateService)
    QML_SINGLETON

  public:
    static InAppUpdateService* create(QQmlEngine*, QJSEngine*) { return started<InAppUpdateService>(); }
};

}  // namespace nvx
