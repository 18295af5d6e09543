#pragma once
#include "services/ar_space_service.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

// The started service; none when it was not started.
struct ArSpaceServiceSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::ArSpaceService)
    QML_NAMED_ELEMENT(ArSpaceService)
    QML_SINGLETON

  public:
    static ArSpaceService* create(QQmlEngine*, QJSEngine*) { return started<ArSpaceService>(); }
};

}  // namespace nvx
