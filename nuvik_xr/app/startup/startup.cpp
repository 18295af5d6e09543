#include "startup/startup.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QLockFile>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSysInfo>

#include <stdexcept>

#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/running_app.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/stop_signals.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "foundation/window_utils.hpp"
#include "gamemode/vrto3d_json_manager.hpp"
#include "models/advanced_setup_model.hpp"
#include "models/app_links.hpp"
#include "models/main_app.hpp"
#include "nuvik_native/native_lib.hpp"
#include "services/analytics_service.hpp"
#include "services/app_service.hpp"
#include "services/ar_space_service.hpp"
#include "services/file_service.hpp"
#include "services/native_service.hpp"
#include "services/tray_service.hpp"
#include "services/update_service.hpp"
#include "services/user_feedback_service.hpp"
#include "services/virtual_display_service.hpp"
#include "singletons/view_module.hpp"
#include "startup/enter_presses_buttons.hpp"

namespace nvx {

void prepareApplication(QGuiApplication& app) {
    app.setApplicationName("nuvik_xr");
    app.setApplicationDisplayName(kWindowTitle);
    app.setApplicationVersion(NV_APP_VERSION);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle("Material");
}

namespace {

QString lockFilePath() {
    return QFileInfo(preferencesFilePath()).path() + "/nuvik_xr.lock";
}

// The renderer stopped and the preferences on the disk, without waiting for the renderer's end.
void saveAtOnce() {
    auto& registry = ServiceRegistry::instance();
    if (registry.has<ArSpaceService>()) service<ArSpaceService>().stopArSpaceProcessIfRunning();
    if (registry.has<StorageService>()) service<StorageService>().flush();
}

}  // namespace

bool claimSingleInstance() {
    QDir().mkpath(QFileInfo(preferencesFilePath()).path());
    // Held until the process ends, never released before (the app ends with _Exit): a lock left
    // by an app that is gone is taken over, whatever its age.
    static auto* lock = new QLockFile(lockFilePath());
    if (lock->isLocked()) return true;
    lock->setStaleLockTime(0);
    return lock->tryLock(0) || lock->error() != QLockFile::LockFailedError;
}

bool showRunningApp() {
    // The lock lies in this user's own folder, so the app it names is this user's.
    qint64 pid = 0;
    QString host, name;
    if (!QLockFile(lockFilePath()).getLockInfo(&pid, &host, &name)) return false;
    if (host != QSysInfo::machineHostName()) return false;  // it runs on another machine
    return bringToFront(pid, host.toStdString());
}

QCoro::Task<> initialize(nuvik_native::EventLoop& loop, nuvik_native::LoadOptions options) {
    // A second app would take the first one's renderer link and write over its log.
    if (!claimSingleInstance()) throw AlreadyRunning();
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

void endOnStopSignals() {
    onStopRequests(
        {.signal = [] { detach(MainApp::instance().endWithoutAsking()); }, .sessionEnd = saveAtOnce});
}

void registerViewTypes(QQmlEngine&, AppService& appService) {
    shareWithViews(appService);
    registerAdvancedSetupViews();
    AppLinks::instance().setLinks(AppLinks::defaults());
}

QQuickWindow* showWindow(QQmlApplicationEngine& engine) {
    registerViewTypes(engine, service<AppService>());

    // 6. The window, as the platform makes it; titled and shown once it exists.
    engine.load(QUrl("qrc:/NuvikXR/Main.qml"));
    QQuickWindow* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) throw std::runtime_error("The app's window could not be created");
    setAppWindow(window);
    pressButtonsWithEnter(*window);
    window->setTitle(kWindowTitle);
    window->show();
    logInfo(std::string("Window shown: ") + window->title().toStdString());

    // 7. The root screen takes over with the splash.
    QMetaObject::invokeMethod(window, "startRoot");
    return window;
}

}  // namespace nvx
