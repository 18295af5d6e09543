#pragma once
// The views' singletons in the NuvikXR.Services module. Each is an object of the app (or of a
// test) handed to every QML engine and kept by the app; declared here beside its class, since
// Qt 6.4 would construct a default-constructible class itself instead of asking `create`.
#include <QQmlEngine>

#include "foundation/app_router.hpp"
#include "foundation/ui.hpp"
#include "gamemode/handler_config_views.hpp"
#include "modules/app_links.hpp"
#include "modules/ar_views.hpp"
#include "modules/device_views.hpp"
#include "modules/home_views.hpp"
#include "modules/main_app.hpp"
#include "modules/virtual_display_views.hpp"
#include "services/analytics_service.hpp"
#include "services/app_service.hpp"
#include "services/ar_space_service.hpp"
#include "services/update_service.hpp"
#include "services/user_feedback_service.hpp"

namespace nvx {

// The app service the views read (its version): the app's own, or a test's.
void shareWithViews(AppService& appService);

// Registers the NuvikXR.Services types, once per program: before a test adds stand-ins of its own
// to the module, which an import would then take as the whole module.
void registerViewModule();

struct AppRouterSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::AppRouter)
    QML_NAMED_ELEMENT(AppRouter)
    QML_SINGLETON

  public:
    static AppRouter* create(QQmlEngine*, QJSEngine*);
};

struct UISingleton {
    Q_GADGET
    QML_FOREIGN(nvx::UI)
    QML_NAMED_ELEMENT(UI)
    QML_SINGLETON

  public:
    static UI* create(QQmlEngine*, QJSEngine*);
};

struct MainAppSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::MainApp)
    QML_NAMED_ELEMENT(MainApp)
    QML_SINGLETON

  public:
    static MainApp* create(QQmlEngine*, QJSEngine*);
};

struct VirtualDisplaysSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::VirtualDisplayViews)
    QML_NAMED_ELEMENT(VirtualDisplays)
    QML_SINGLETON

  public:
    static VirtualDisplayViews* create(QQmlEngine*, QJSEngine*);
};

struct HomeViewsSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::HomeViews)
    QML_NAMED_ELEMENT(HomeViews)
    QML_SINGLETON

  public:
    static HomeViews* create(QQmlEngine*, QJSEngine*);
};

struct ArViewsSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::ArViews)
    QML_NAMED_ELEMENT(ArViews)
    QML_SINGLETON

  public:
    static ArViews* create(QQmlEngine*, QJSEngine*);
};

struct AppLinksSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::AppLinks)
    QML_NAMED_ELEMENT(AppLinks)
    QML_SINGLETON

  public:
    static AppLinks* create(QQmlEngine*, QJSEngine*);
};

// The one handed to shareWithViews.
struct AppServiceSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::AppService)
    QML_NAMED_ELEMENT(AppService)
    QML_SINGLETON

  public:
    static AppService* create(QQmlEngine*, QJSEngine*);
};

struct HandlerConfigsSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::HandlerConfigViews)
    QML_NAMED_ELEMENT(HandlerConfigs)
    QML_SINGLETON

  public:
    static HandlerConfigViews* create(QQmlEngine*, QJSEngine*);
};

// Made once, from the device service, when a view first reads it; none without that service.
struct DevicesSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::DeviceViews)
    QML_NAMED_ELEMENT(Devices)
    QML_SINGLETON

  public:
    static DeviceViews* create(QQmlEngine*, QJSEngine*);
};

// The started service; none when it was not started.
struct ArSpaceServiceSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::ArSpaceService)
    QML_NAMED_ELEMENT(ArSpaceService)
    QML_SINGLETON

  public:
    static ArSpaceService* create(QQmlEngine*, QJSEngine*);
};

// The started service; none when it was not started.
struct InAppUpdateServiceSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::InAppUpdateService)
    QML_NAMED_ELEMENT(InAppUpdateService)
    QML_SINGLETON

  public:
    static InAppUpdateService* create(QQmlEngine*, QJSEngine*);
};

// The started service; none when it was not started.
struct UserFeedbackServiceSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::UserFeedbackService)
    QML_NAMED_ELEMENT(UserFeedbackService)
    QML_SINGLETON

  public:
    static UserFeedbackService* create(QQmlEngine*, QJSEngine*);
};

// The started service; none when it was not started.
struct AnalyticsServiceSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::AnalyticsService)
    QML_NAMED_ELEMENT(AnalyticsService)
    QML_SINGLETON

  public:
    static AnalyticsService* create(QQmlEngine*, QJSEngine*);
};

}  // namespace nvx
