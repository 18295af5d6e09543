#pragma once
#include <memory>

#include "foundation/service_registry.hpp"
#include "models/device_model.hpp"
#include "services/native_service.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

// Made once, from the device service, when a view first reads it; none without that service.
struct DeviceModelSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::DeviceModel)
    QML_NAMED_ELEMENT(DeviceModel)
    QML_SINGLETON

  public:
    static DeviceModel* create(QQmlEngine*, QJSEngine*) {
        static std::unique_ptr<DeviceModel> views;
        if (!views && ServiceRegistry::instance().has<NativeService>())
            views = std::make_unique<DeviceModel>(service<NativeService>());
        return kept(views.get());
    }
};

}  // namespace nvx
