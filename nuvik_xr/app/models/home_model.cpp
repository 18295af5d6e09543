#include "models/home_model.hpp"

#include <QVariantMap>

#include <algorithm>

#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/system_tools.hpp"
#include "foundation/ui.hpp"
#include "models/native_service_lookup.hpp"
#include "services/native_service.hpp"
#include "services/update_service.hpp"

namespace nvx {

namespace {

constexpr int kRemotePort = 4242;

}  // namespace

HomeModel& HomeModel::instance() {
    static HomeModel views;
    return views;
}

bool HomeModel::useVulkanBackendOnWindows() const {
    return service<StorageService>().useVulkanBackendOnWindows();
}
void HomeModel::setUseVulkanBackendOnWindows(bool value) {
    service<StorageService>().setUseVulkanBackendOnWindows(value);
    emit preferencesChanged();
}
bool HomeModel::useLowPowerGpu() const {
    return service<StorageService>().useLowPowerGpu();
}
void HomeModel::setUseLowPowerGpu(bool value) {
    service<StorageService>().setUseLowPowerGpu(value);
    emit preferencesChanged();
}
bool HomeModel::shouldUseRemoteDevice() const {
    return service<StorageService>().shouldUseRemoteDevice();
}
void HomeModel::setShouldUseRemoteDevice(bool value) {
    service<StorageService>().setShouldUseRemoteDevice(value);
    emit preferencesChanged();
}

bool HomeModel::connectDevice(const QString& id) {
    // Called from the views: nothing may be thrown back into the event dispatch.
    if (!ServiceRegistry::instance().has<NativeService>()) return false;
    auto& native = service<NativeService>();
    const auto& devices = native.arDevices();
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const auto& device) { return device.id == id.toStdString(); });
    if (it == devices.end()) return false;
    native.selectedDevice.set(*it);
    AppRouter::instance().go("Dashboard", true);
    return true;
}

QCoro::Task<> HomeModel::refreshDevicesNow() {
    const auto devices = co_await nativeService().refreshArDevices();
    if (devices.empty())
        detach(UI::instance().presentError("No glasses detected, please connect your glasses"));
}
void HomeModel::refreshDevices() {
    detach(refreshDevicesNow());
}

QCoro::Task<> HomeModel::tryWithoutGlassesNow() {
    const auto device = co_await nativeService().loadVirtualGlasses();
    connectDevice(QString::fromStdString(device.id));
}
void HomeModel::tryWithoutGlasses() {
    detach(tryWithoutGlassesNow());
}

QCoro::Task<> HomeModel::connectRemoteDeviceNow(QPointer<QObject> screen) {
    const QString host = systemTools().localAddress();
    if (host.isEmpty()) {
        // Nothing the glasses could reach: an address without a host would only mislead.
        detach(UI::instance().presentError("No network address found for the remote device"));
        co_return;
    }
    const QString address = host + ":" + QString::number(kRemotePort);
    logDebug(("Remote device address: " + address).toStdString());
    auto load = nativeService().loadRemoteDevice(address.toStdString());
    const auto device = co_await std::move(load);
    if (!screen) co_return;
    const QString id = QString::fromStdString(device.id);
    detach(UI::instance().kDialog(
        "Use the following address to connect glasses remotely to the app: " + address + "\n" +
            "Disable Remote device from settings if not needed",
        "Remote Device",
        [id](DialogController dialog) {
            dialog.close();
            HomeModel::instance().connectDevice(id);
        },
        "Disable Remote Device", "Ok",
        [](DialogController dialog) {
            HomeModel::instance().setShouldUseRemoteDevice(false);
            dialog.close();
        }));
}
void HomeModel::connectRemoteDevice(QObject* screen) {
    detach(connectRemoteDeviceNow(screen));
}

void HomeModel::checkForUpdatesInBackground() {
    if (ServiceRegistry::instance().has<InAppUpdateService>()) InAppUpdateService::to().startCheck(true);
}

QVariantList HomeModel::dashboardOptions(const QString& deviceKind) const {
    QVariantList options;
    auto option = [&](const char* title, const char* description, const char* screen,
                      QVariantMap properties) {
        options << QVariantMap{{"title", QString::fromUtf8(title)},
                               {"description", description},
                               {"screen", screen},
                               {"properties", properties}};
    };
    option("Immersive Workspace \u2013 Quick Start",
           "Set up multiple virtual screens instantly with default settings", "ArView",
           {{"advancedSetup", false}});
    option("Immersive Workspace \u2013 Custom Setup",
           "Personalize your workspace with advanced screen layouts and controls", "ArView",
           {{"advancedSetup", true}});
    if (deviceKind != "Virtual")
        option("Game Mode", "Play seamlessly in full immersion", "GamingModeView", {});
    option("Immersive Environment", "Manage your immersive environment", "ManageEnvironment", {});
    return options;
}

void HomeModel::disconnectDevice() {
    if (!ServiceRegistry::instance().has<NativeService>()) {
        AppRouter::instance().go("HomeView", false);
        return;
    }
    auto& native = service<NativeService>();
    if (const auto device = native.selectedDevice())
        native.disconnectDevice(*device);
    else
        AppRouter::instance().go("HomeView", false);
}

void HomeModel::chooseLanguage() {
    detach(UI::instance().presentError("More languages coming soon"));
}
void HomeModel::openLogs() {
    openLogDirectory();
}
void HomeModel::checkUpdate() {
    if (ServiceRegistry::instance().has<InAppUpdateService>()) InAppUpdateService::to().startCheck(false);
}

}  // namespace nvx
