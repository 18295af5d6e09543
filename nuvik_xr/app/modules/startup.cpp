#include "modules/startup.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QVariantMap>

#include <stdexcept>

#include "gamemode/handler_config_views.hpp"
#include "gamemode/vrto3d_config_view.hpp"
#include "gamemode/vrto3d_json_manager.hpp"
#include "modules/advanced_setup_views.hpp"
#include "modules/ar_views.hpp"
#include "modules/device_views.hpp"
#include "modules/gamemode_views.hpp"
#include "modules/home_views.hpp"
#include "modules/immersive_views.hpp"
#include "modules/main_app.hpp"
#include "modules/periph_views.hpp"
#include "modules/ui.hpp"
#include "modules/virtual_display_views.hpp"
#include "modules/window_utils.hpp"
#include "nuvik_native/native_lib.hpp"
#include "services/app_service.hpp"
#include "services/ar_space_service.hpp"
#include "services/file_service.hpp"
#include "services/logger.hpp"
#include "services/native_service.hpp"
#include "services/service_registry.hpp"
#include "services/storage_service.hpp"
#include "services/tray_service.hpp"
#include "services/virtual_display_service.hpp"

// The views are compiled into a static library: their resources are registered by hand.
static void initViewResources() { Q_INIT_RESOURCE(views); }

namespace nvx {

void prepareApplication(QGuiApplication& app) {
    initViewResources();
    app.setApplicationName("nuvik_xr");
    app.setApplicationDisplayName(kWindowTitle);
    app.setApplicationVersion(NV_APP_VERSION);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle("Material");
}

QCoro::Task<> initialize(nuvik_native::EventLoop& loop, nuvik_native::LoadOptions options) {
    // 1. Nothing of the app runs before the library is bound and checked.
    co_await nuvik_native::NativeLib::instance().init(loop, options);
    // 2, 3: the toolkit and its window management exist with the application object.
    // 4. The log; calls before this are dropped.
    co_await initLogger();
    logInfo("NuvikXR " + std::string(NV_APP_VERSION) + " starting");

    // 5. The services, in their fixed order; later ones may look up earlier ones.
    auto& registry = ServiceRegistry::instance();
    co_await registry.put(std::make_unique<UserFeedbackService>()).init();
    co_await registry.put(std::make_unique<InAppUpdateService>()).init();
    co_await registry.put(std::make_unique<AppService>()).init();
    co_await registry.put(std::make_unique<FileService>("skydeck")).init();
    co_await registry.put(std::make_unique<StorageService>()).init();
    co_await registry.put(std::make_unique<AnalyticsService>()).init();
    co_await registry.put(std::make_unique<TrayService>()).init();
    co_await registry.put(std::make_unique<Vrto3dJsonManager>()).init();
    ArSpaceService* arSpace = co_await registry.put(std::make_unique<ArSpaceService>()).init();
    NativeService* native = co_await registry.put(std::make_unique<NativeService>()).init(*arSpace);
    registry.put(std::make_unique<VirtualDisplayService>(registry.get<ArSpaceService>())).init(*native);
    logInfo("Services ready");
}

void registerViewTypes(QQmlEngine& engine, AppService& appService) {
    initViewResources();
    qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "AppRouter", &AppRouter::instance());
    qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "UI", &UI::instance());
    qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "MainApp", &MainApp::instance());
    if (ServiceRegistry::instance().has<NativeService>()) {
        static std::unique_ptr<DeviceViews> devices;
        if (!devices) devices = std::make_unique<DeviceViews>(service<NativeService>());
        qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "Devices", devices.get());
    }
    qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "AppService", &appService);
    qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "VirtualDisplays", &VirtualDisplayViews::instance());
    if (ServiceRegistry::instance().has<ArSpaceService>())
        qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "ArSpaceService", &service<ArSpaceService>());
    registerAdvancedSetupViews();
    engine.rootContext()->setContextProperty(
        "appLinks", QVariantMap{{"docs", QStringLiteral(NV_DOCS_URL) + "/docs/getting-started/"},
                                {"website", QStringLiteral(NV_WEBSITE_URL)},
                                {"donation", QStringLiteral(NV_DONATION_URL)}});
    registerPeriphViewTypes(engine);
    qmlRegisterType<Vrto3dConfigView>("NuvikXR.Services", 1, 0, "Vrto3dConfigModel");
    static HandlerConfigViews handlerConfigs;
    qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "HandlerConfigs", &handlerConfigs);
    registerHomeViewTypes(engine);
    qmlRegisterType<ManageEnvironmentModel>("NuvikXR.Services", 1, 0, "ManageEnvironmentModel");
    qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "ArViews", &ArViews::instance());
    qmlRegisterType<GamingModeState>("NuvikXR.Services", 1, 0, "GamingModeState");
}

QQuickWindow* showWindow(QQmlApplicationEngine& engine) {
    registerViewTypes(engine, service<AppService>());

    // 6. The window, as the platform makes it; titled and shown once it exists.
    engine.load(QUrl("qrc:/NuvikXR/Main.qml"));
    QQuickWindow* window = engine.rootObjects().isEmpty() ? nullptr
                                                          : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) throw std::runtime_error("The app's window could not be created");
    setAppWindow(window);
    window->setTitle(kWindowTitle);
    window->show();
    logInfo(std::string("Window shown: ") + window->title().toStdString());

    // 7. The root screen takes over with the splash.
    QMetaObject::invokeMethod(window, "startRoot");
    return window;
}

}  // namespace nvx
