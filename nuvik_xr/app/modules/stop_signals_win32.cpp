#include <QGuiApplication>
#include <QSessionManager>

#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "modules/stop_signals.hpp"
#include "services/ar_space_service.hpp"

namespace nvx {

void endOnStopSignals() {
    // The session's end asks the app to save its state and ends it right after: there is no time
    // to wait for the renderer's own end.
    QObject::connect(
        qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp,
        [](QSessionManager&) {
            auto& registry = ServiceRegistry::instance();
            if (registry.has<ArSpaceService>()) service<ArSpaceService>().stopArSpaceProcessIfRunning();
            if (registry.has<StorageService>()) service<StorageService>().flush();
        },
        Qt::DirectConnection);
}

}  // namespace nvx
