#include "models/splash_model.hpp"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/system_tools.hpp"
#include "foundation/ui.hpp"
#include "models/native_service_lookup.hpp"
#include "nuvik_native/native_lib.hpp"
#include "services/native_service.hpp"

namespace nvx {

using namespace std::chrono_literals;

namespace {

constexpr auto kDriverRecheckDelay = 2s;

// A check that cannot be made counts as missing: its card lets the user try again.
QCoro::Task<int> answer(QCoro::Task<bool> check, const char* what) {
    try {
        co_return (co_await std::move(check)) ? SplashModel::Present : SplashModel::Missing;
    } catch (const std::exception& error) {
        logError(std::string(what) + ": " + error.what());
        co_return SplashModel::Missing;
    }
}

QCoro::Task<bool> accessibilityGranted() {
    nativeService();
    co_return co_await nuvik_native::hasAccessibilityPermission();
}

QCoro::Task<bool> driverInstalled() {
    const auto& display = nativeService().virtualDisplay();
    if (!display) throw std::runtime_error("No virtual display handle");
    co_return co_await display->checkDriverInstalled();
}

// Quoted for a POSIX shell: nothing in the path can end the quotes.
QString shellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace("'", "'\\''");
    return "'" + quoted + "'";
}

}  // namespace

SplashModel::SplashModel(QObject* parent) : QObject(parent) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                if (wasInactive_) appResumed();
                wasInactive_ = false;
            } else {
                wasInactive_ = true;
            }
        });
    }
}

SplashModel::~SplashModel() = default;

QString SplashModel::phase() const {
    const int results[] = {accessibility_, screenRecording_, driver_, udev_};
    if (std::any_of(std::begin(results), std::end(results), [](int r) { return r == Unknown; }))
        return "checking";
    if (std::any_of(std::begin(results), std::end(results), [](int r) { return r == Missing; }))
        return "blocked";
    return "ready";
}

QVariantList SplashModel::cards() const {
    QVariantList list;
    if (phase() != "blocked") return list;
    auto card = [&](int result, const char* title, const char* description, const char* action) {
        if (result == Missing)
            list << QVariantMap{{"title", title}, {"description", description}, {"action", action}};
    };
    card(driver_, "Install/Verify VirtualDisplay Driver",
         "Virtual display driver is required to create virtual displays", "installDisplayDriver");
    card(screenRecording_, "Grant ScreenRecording Permission",
         "Screen recording permission is required to capture display and present in ArSpace",
         "requestScreenRecordingPermissionAction");
    card(accessibility_, "Grant Accessibility Permission",
         "Accessibility permission required to move your mouse from virtual world to the desktop",
         "requestAccessibilityPermission");
    card(udev_, "Install/Update USB Udev Rules",
         "To access USB devices, udev rules need to be installed. Please reconnect your glasses once the "
         "rules are "
         "installed.",
         "installLinuxUdevRules");
    return list;
}

QCoro::Task<bool> SplashModel::hasLinuxUdevInstalled() {
    co_return systemTools().udevRulesInstalled(rulesFileBundledPath());
}

QCoro::Task<bool> SplashModel::haveMacScreenRecordingPermission() {
    co_return true;
}

QCoro::Task<> SplashModel::checkPermissionsNow() {
    QPointer<SplashModel> self(this);
    // Stored one by one; the screen redraws only once all are in.
    // Each awaited task is named first: GCC 12 mishandles temporaries in an awaited expression.
    auto checkAccessibility = answer(accessibilityGranted(), "Accessibility permission check failed");
    const int accessibility = co_await std::move(checkAccessibility);
    if (!self) co_return;
    self->accessibility_ = accessibility;
    auto checkRecording = answer(haveMacScreenRecordingPermission(), "Screen recording check failed");
    const int recording = co_await std::move(checkRecording);
    if (!self) co_return;
    self->screenRecording_ = recording;
    auto checkDriver = answer(driverInstalled(), "Driver check failed");
    const int driver = co_await std::move(checkDriver);
    if (!self) co_return;
    self->driver_ = driver;
    auto checkUdev = answer(hasLinuxUdevInstalled(), "Udev rules check failed");
    const int udev = co_await std::move(checkUdev);
    // Through a plain pointer: GCC 12 sees a null path in QPointer's accessors here.
    SplashModel* model = self.data();
    if (!model) co_return;
    model->udev_ = udev;
    if (model->phase() == "ready")
        model->goToHome();
    else
        emit model->changed();
}

void SplashModel::checkPermissions() {
    detach(checkPermissionsNow());
}

void SplashModel::refresh() {
    checkPermissions();
    detach(UI::instance().presentSuccess("Refreshed permission status"));
}

void SplashModel::appResumed() {
    checkPermissions();
}

void SplashModel::goToHome() {
    // Reached through a live model only: a model outlives no screen.
    auto& storage = service<StorageService>();
    if (storage.isFirstTime()) {
        storage.setIsFirstTime(false);
        AppRouter::instance().go("AppInfoView", false);
    } else {
        AppRouter::instance().go("HomeView", false);
    }
}

void SplashModel::runAction(const QString& action) {
    if (action == "installDisplayDriver")
        installDisplayDriver();
    else if (action == "requestAccessibilityPermission")
        requestAccessibilityPermission();
    else if (action == "requestScreenRecordingPermissionAction")
        requestScreenRecordingPermissionAction();
    else if (action == "installLinuxUdevRules")
        installLinuxUdevRules();
}

QCoro::Task<> SplashModel::installDisplayDriverNow() {
    QPointer<SplashModel> self(this);
    QString failure;
    try {
        // Beside the app, wherever it was started from.
        const QString script =
            QDir(systemTools().installationFolder()).filePath("virtual_display_driver/installer.bat");
        if (!QFileInfo(script).isFile()) throw std::runtime_error("Installer file not found");
        co_await nativeService().runCommandAsAdmin();
        co_await systemTools().sleep(kDriverRecheckDelay);
        const bool installed = co_await driverInstalled();
        store(self, &SplashModel::driver_, installed ? Present : Missing);
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    if (!failure.isEmpty()) detach(UI::instance().presentError("Failed to install drivers: " + failure));
}

void SplashModel::installDisplayDriver() {
    detach(installDisplayDriverNow());
}

void SplashModel::store(const QPointer<SplashModel>& self, int SplashModel::*result, int value) {
    if (SplashModel* model = self.data()) {
        model->*result = value;
        emit model->changed();
    }
}

void SplashModel::requestAccessibilityPermission() {
    detach([](QPointer<SplashModel> self) -> QCoro::Task<> {
        auto request = answer(
            []() -> QCoro::Task<bool> {
                nativeService();
                co_return co_await nuvik_native::requestAccessibilityPermission();
            }(),
            "Accessibility permission request failed");
        const int result = co_await std::move(request);
        if (!self) co_return;
        store(self, &SplashModel::accessibility_, result);
        if (result != Present) detach(UI::instance().presentError("Unable to verify permission status"));
    }(this));
}

void SplashModel::requestScreenRecordingPermissionAction() {
    detach([](QPointer<SplashModel> self) -> QCoro::Task<> {
        auto check = answer(haveMacScreenRecordingPermission(), "Screen recording check failed");
        const int result = co_await std::move(check);
        if (!self) co_return;
        store(self, &SplashModel::screenRecording_, result);
        if (result != Present) detach(UI::instance().presentError("Unable to verify permission status"));
    }(this));
}

QString SplashModel::rulesFileBundledPath() {
    static const QString path = systemTools().installationFolder() + "/lib/" + kUdevRulesFileName;
    return path;
}

QString SplashModel::manualRulesInstallCommand() {
    return "sudo cp " + shellQuoted(rulesFileBundledPath()) + " " + kInstalledUdevRules + " &&\n" +
           "sudo udevadm control --reload-rules &&\n" + "sudo udevadm trigger\n";
}

QCoro::Task<bool> SplashModel::hasPkexec() {
    try {
        // Named first: GCC 12 cannot keep literal arguments alive across the suspension.
        const QString program = QStringLiteral("which");
        const QStringList arguments{QStringLiteral("pkexec")};
        const auto result = co_await systemTools().run(program, arguments);
        logDebug(("PkexecPath: " + result.out).toStdString());
        co_return result.exitCode == 0;
    } catch (const std::exception& error) {
        logError(error);
        co_return false;
    }
}

QCoro::Task<bool> SplashModel::installRules() {
    try {
        const QString program = QStringLiteral("pkexec");
        const QStringList arguments{QStringLiteral("bash"), QStringLiteral("-c"),
                                    manualRulesInstallCommand()};
        const auto result = co_await systemTools().run(program, arguments);
        logDebug(("Result " + result.out + ", Err: " + result.err).toStdString());
        co_return result.exitCode == 0;
    } catch (const std::exception& error) {
        logError(error);
        co_return false;
    }
}

void SplashModel::showManualDialog() {
    const QString command = manualRulesInstallCommand();
    detach(UI::instance().kDialog(
        "Run this command in terminal as root:\n\n" + command, "Install USB Udev Rules",
        [command](DialogController dialog) {
            systemTools().copyToClipboard(command);
            dialog.close();
        },
        "Cancel", "Copy"));
}

QCoro::Task<> SplashModel::installLinuxUdevRulesNow() {
    QPointer<SplashModel> self(this);
    bool installed = false;
    if (co_await hasPkexec()) {
        std::optional<DialogController> overlay;
        try {
            overlay = UI::instance().showProgressIndicator();
        } catch (const std::exception& error) {
            logError(error);
        }
        installed = co_await installRules();
        if (overlay) overlay->close();
        if (installed) {
            detach(UI::instance().presentSuccess("Updating Rules please refresh"));
            co_return;
        }
    }
    if (self) self->showManualDialog();
}

void SplashModel::installLinuxUdevRules() {
    detach(installLinuxUdevRulesNow());
}

}  // namespace nvx
