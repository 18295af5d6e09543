// Qt Quick Test runner for the shared controls: the app's views and service objects, no library.
#include <QCoreApplication>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtQuickTest>

#include <memory>

#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "gamemode/vrto3d_json_manager.hpp"
#include "models/app_links.hpp"
#include "models/main_app.hpp"
#include "services/app_service.hpp"
#include "services/update_service.hpp"
#include "services/user_feedback_service.hpp"
#include "startup/startup.hpp"

class Setup : public QObject {
    Q_OBJECT

  public slots:
    void applicationAvailable() {
        QCoreApplication::setApplicationVersion("1.2.3");
        QQuickStyle::setStyle("Material");
        app_service.init();  // completes at once
        auto& registry = nvx::ServiceRegistry::instance();
        registry.put(std::make_unique<nvx::StorageService>()).open(preferences.filePath("preferences.json"));
        // For views with the update button or the support prompt; their updater has no feed.
        registry.put(std::make_unique<nvx::InAppUpdateService>());
        registry.put(std::make_unique<nvx::UserFeedbackService>());
        registry.put(std::make_unique<nvx::Vrto3dJsonManager>(preferences.filePath("vrto3d"))).init();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        nvx::registerViewTypes(*engine, app_service);
        engine->addImportPath("qrc:/");
        // No browser is started from a test: invalid addresses fail to open at once.
        nvx::AppLinks::instance().setLinks(QVariantMap{{"docs", ""}, {"website", ""}, {"donation", ""}});
    }

  private:
    QTemporaryDir preferences;
    nvx::AppService app_service;
};

QUICK_TEST_MAIN_WITH_SETUP(nuvik_xr_qml, Setup)

#include "qml_test_main.moc"
