#pragma once
// The views' singletons in the NuvikXR.Services module, one file each (<name>_singleton.hpp).
// Each is an object of the app (or of a test) handed to every QML engine and kept by the app;
// declared as a foreign type, since Qt 6.4 would construct a default-constructible class itself
// instead of asking `create`.
#include <QJSEngine>
#include <QQmlEngine>

#include "foundation/service_registry.hpp"

namespace nvx {

class AppService;

// The app service the views read (its version): the app's own, or a test's.
void shareWithViews(AppService& appService);
AppService* sharedAppService();

// Registers the NuvikXR.Services types, once per program: before a test adds stand-ins of its own
// to the module, which an import would then take as the whole module.
void registerViewModule();

// No engine deletes what it is handed.
template <class T>
T* kept(T* object) {
    if (object) QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

// The started service; none when it was not started.
template <class T>
T* started() {
    auto& registry = ServiceRegistry::instance();
    return kept(registry.has<T>() ? &registry.get<T>() : nullptr);
}

}  // namespace nvx
