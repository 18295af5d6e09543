#pragma once
#include <memory>

#include "foundation/service_registry.hpp"
#include "modules/device_views.hpp"
#include "modules/view_module.hpp"
#include "services/native_service.hpp"

namespace nvx {

// Made once, from the device service, when a view first reads it; none without that service.
struct DevicesSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::DeviceViews)
    QML_NAMED_ELEMENT(Devices)
    QML_SINGLETON

  public:
    static DeviceViews* create(QQmlEngine*, QJSEngine*) {
        static std::unique_ptr<DeviceViews> views;
        if (!views && ServiceRegistry::instance().has<NativeService>())
            views = std::make_unique<DeviceViews>(service<NativeService>());
        return kept(views.get());
    }
};

}  // namespace nvx
