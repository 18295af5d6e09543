#include "modules/view_types.hpp"

#include <memory>

#include "foundation/service_registry.hpp"
#include "services/native_service.hpp"

void qml_register_types_NuvikXR_Services();

namespace nvx {

namespace {

// No engine deletes what it is handed.
template <class T>
T* kept(T* object) {
    if (object) QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

template <class T>
T* started() {
    auto& registry = ServiceRegistry::instance();
    return kept(registry.has<T>() ? &registry.get<T>() : nullptr);
}

AppService* sharedAppService = nullptr;

}  // namespace

void shareWithViews(AppService& appService) {
    sharedAppService = &appService;
}

void registerViewModule() {
    static const bool registered = (qml_register_types_NuvikXR_Services(), true);
    (void)registered;
}

AppRouter* AppRouterSingleton::create(QQmlEngine*, QJSEngine*) {
    return kept(&AppRouter::instance());
}
UI* UISingleton::create(QQmlEngine*, QJSEngine*) {
    return kept(&UI::instance());
}
MainApp* MainAppSingleton::create(QQmlEngine*, QJSEngine*) {
    return kept(&MainApp::instance());
}
VirtualDisplayViews* VirtualDisplaysSingleton::create(QQmlEngine*, QJSEngine*) {
    return kept(&VirtualDisplayViews::instance());
}
HomeViews* HomeViewsSingleton::create(QQmlEngine*, QJSEngine*) {
    return kept(&HomeViews::instance());
}
ArViews* ArViewsSingleton::create(QQmlEngine*, QJSEngine*) {
    return kept(&ArViews::instance());
}
AppLinks* AppLinksSingleton::create(QQmlEngine*, QJSEngine*) {
    return kept(&AppLinks::instance());
}
AppService* AppServiceSingleton::create(QQmlEngine*, QJSEngine*) {
    return kept(sharedAppService);
}
HandlerConfigViews* HandlerConfigsSingleton::create(QQmlEngine*, QJSEngine*) {
    static HandlerConfigViews views;
    return kept(&views);
}
DeviceViews* DevicesSingleton::create(QQmlEngine*, QJSEngine*) {
    static std::unique_ptr<DeviceViews> views;
    if (!views && ServiceRegistry::instance().has<NativeService>())
        views = std::make_unique<DeviceViews>(service<NativeService>());
    return kept(views.get());
}
ArSpaceService* ArSpaceServiceSingleton::create(QQmlEngine*, QJSEngine*) {
    return started<ArSpaceService>();
}
InAppUpdateService* InAppUpdateServiceSingleton::create(QQmlEngine*, QJSEngine*) {
    return started<InAppUpdateService>();
}
UserFeedbackService* UserFeedbackServiceSingleton::create(QQmlEngine*, QJSEngine*) {
    return started<UserFeedbackService>();
}
AnalyticsService* AnalyticsServiceSingleton::create(QQmlEngine*, QJSEngine*) {
    return started<AnalyticsService>();
}

}  // namespace nvx
