#include "models/ar_model.hpp"

#include <algorithm>
#include <cmath>

#include "data/capabilities.hpp"
#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "models/refresh_rate.hpp"
#include "services/analytics_service.hpp"
#include "services/ar_space_service.hpp"
#include "services/native_service.hpp"
#include "services/virtual_display_service.hpp"

namespace nvx {

using namespace nuvik_native;

std::vector<PreviewRect> previewRects(DisplayFixedSetupType layout, double w, double h) {
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return {};
    if (layout == DisplayFixedSetupType::ultrawide219) {
        const double width = 2.33 * h;
        const double left = std::clamp((w - width) / 2, 0.0, w);
        return {{left, 0, std::clamp(width, 0.0, w), h}};
    }
    const auto [rows, columns] = rowsColumns(layout);
    std::vector<PreviewRect> cells;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            cells.push_back({j * w / columns, i * h / rows, w / columns, h / rows});
    return cells;
}

std::string monitorLine(std::int64_t width, std::int64_t height, double refreshRate) {
    return std::to_string(width) + "x" + std::to_string(height) + " @ " +
           refreshRateText(refreshRate).toStdString() + "Hz";
}

QString calibrateDialogKey(const std::optional<ArDevice>& device) {
    return "calibrate_" + (device ? QString::number(device->vendorId) : QStringLiteral("null"));
}

namespace {

template <class Service>
Service* find() {
    auto& registry = ServiceRegistry::instance();
    return registry.has<Service>() ? &registry.get<Service>() : nullptr;
}

// The glasses a view was created with; only the id, name, brand and the two numbers matter here.
std::optional<ArDevice> deviceOf(const QVariant& value) {
    const QVariantMap map = value.toMap();
    if (!map.contains("id")) return std::nullopt;
    if (auto* native = find<NativeService>()) {
        const std::string id = map["id"].toString().toStdString();
        if (const auto& selected = native->selectedDevice(); selected && selected->id == id) return selected;
        for (const auto& device : native->arDevices())
            if (device.id == id) return device;
    }
    ArDevice device;
    device.id = map["id"].toString().toStdString();
    device.name = map["name"].toString().toStdString();
    device.brand = map["brand"].toString().toStdString();
    device.vendorId = static_cast<std::uint16_t>(map["vendorId"].toUInt());
    device.productId = static_cast<std::uint16_t>(map["productId"].toUInt());
    return device;
}

}  // namespace

ArModel& ArModel::instance() {
    static ArModel views;
    return views;
}

QVariantList ArModel::layouts() const {
    QVariantList list;
    for (const auto& [value, text] : kDisplayFixedSetupTypes) {
        const auto [rows, columns] = rowsColumns(value);
        list << QVariantMap{{"name", QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))},
                            {"displayName", QString::fromStdString(displayName(value))},
                            {"rows", rows},
                            {"columns", columns}};
    }
    return list;
}

QString ArModel::selectedLayout() const {
    DisplayFixedSetupType layout = DisplayFixedSetupType::single;
    if (auto* storage = find<StorageService>()) {
        try {
            layout = storage->selectedLayout();
        } catch (const std::exception& error) {
            // A hand-edited value of another kind reads as nothing stored.
            logError(error);
        }
    }
    return QString::fromUtf8(name(layout).data(), static_cast<qsizetype>(name(layout).size()));
}

bool ArModel::canAddVirtualDisplays() const {
    return Capabilities::canAddVirtualDisplays;
}
bool ArModel::supportsPickedTargets() const {
    return Capabilities::supportsPickedTargets;
}

void ArModel::selectLayout(const QString& layoutName) {
    const auto layout = fixedSetupTypeFromName(layoutName.toStdString());
    auto* storage = find<StorageService>();
    if (!layout || !storage) return;
    storage->setSelectedLayout(*layout);
    emit selectedLayoutChanged();
}

QVariantList ArModel::previewRects(const QString& layout, double width, double height) const {
    QVariantList list;
    const auto value = fixedSetupTypeFromName(layout.toStdString());
    if (!value) return list;
    for (const auto& r : nvx::previewRects(*value, width, height))
        list << QVariantMap{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
    return list;
}

QString ArModel::monitorLine(qint64 width, qint64 height, double refreshRate) const {
    return QString::fromStdString(nvx::monitorLine(width, height, refreshRate));
}

void ArModel::openWorkspace(const QVariant& device) {
    const auto glasses = deviceOf(device);
    if (!glasses) return;
    if (auto* native = find<NativeService>()) {
        try {
            native->loadSelectedDisplayForGlasses(*glasses);
        } catch (const std::exception& error) {
            // A remembered display that does not read is as good as none.
            logError(error);
        }
    }
    if (auto* analytics = find<AnalyticsService>()) analytics->logArDevice(*glasses);
}

void ArModel::closeWorkspace() {
    if (auto* arSpace = find<ArSpaceService>()) arSpace->stopArSpaceProcessIfRunning();
}

bool ArModel::setSelectedDisplay(const QVariant& device, qint64 monitorId) {
    const auto glasses = deviceOf(device);
    auto* native = find<NativeService>();
    if (!glasses || !native) return false;
    if (monitorId < 0) {
        native->setSelectedDisplayForGlasses(*glasses, std::nullopt);
        return true;
    }
    for (const auto& monitor : native->monitors())
        if (static_cast<qint64>(monitor.id) == monitorId) {
            native->setSelectedDisplayForGlasses(*glasses, monitor);
            return true;
        }
    return false;
}

void ArModel::setAdvancedSetup(bool advanced) {
    if (auto* storage = find<StorageService>()) storage->setIsAdvancedSetup(advanced);
}

void ArModel::openImmersive() {
    AppRouter::instance().push("ManageEnvironment");
}
void ArModel::openSettings() {
    AppRouter::instance().push("SettingsView");
}

void ArModel::addMonitor() {
    if (auto* displays = find<VirtualDisplayService>()) displays->startAddVirtualDisplayFlow();
}

void ArModel::removeAll() {
    if (auto* displays = find<VirtualDisplayService>()) detach(displays->removeAll());
}

void ArModel::enterArSpace() {
    auto* arSpace = find<ArSpaceService>();
    if (!arSpace || !arSpace->connectedNow()) {
        detach(UI::instance().presentError("ArSpace is not connected"));
        return;
    }
    detach(arSpace->sendMessageToArSpace(ServerMessage::of(ServerMessage::Kind::MoveMouseToArSpace)));
}

void ArModel::startCalibration() {
    UI::DialogAction confirm = [](DialogController dialog) {
        dialog.close();
        if (auto* arSpace = find<ArSpaceService>())
            detach(arSpace->sendMessageToArSpace(ServerMessage::of(ServerMessage::Kind::StartCalibration)));
    };
    detach(UI::instance().kDialog("Please keep your glasses on flat surface", "Calibrate", confirm, "Cancel",
                                  "Continue"));
}

int ArModel::connectTap() {
    auto* arSpace = find<ArSpaceService>();
    auto* native = find<NativeService>();
    if (arSpace && arSpace->connectingNow()) {
        detach(UI::instance().presentError("ArSpace disconnected"));
        arSpace->stopArSpaceProcessIfRunning();
        return -1;
    }
    if (arSpace && arSpace->connectedNow()) {
        if (!native || native->arSpaceRenderingWindows()().empty()) {
            detach(UI::instance().presentError("Please add a desktop first"));
            return -1;
        }
        arSpace->stopArSpaceProcessIfRunning();
        return -1;
    }
    const QString key = calibrateDialogKey(native ? native->selectedDevice() : std::nullopt);
    logDebug("Unique key: " + key.toStdString());
    const int ticket = ++nextTicket_;
    detach([](ArModel* self, QString dialogKey, int approved) -> QCoro::Task<> {
        co_await UI::instance().presentInformationalDialog(dialogKey);
        // Queued: without a hint this runs before the caller has its ticket.
        QMetaObject::invokeMethod(
            self, [self, approved] { emit self->connectApproved(approved); }, Qt::QueuedConnection);
    }(this, key, ticket));
    return ticket;
}

bool ArModel::launchFixedSetup(const QString& layoutName, int width, int height) {
    const auto layout = fixedSetupTypeFromName(layoutName.toStdString());
    auto* arSpace = find<ArSpaceService>();
    if (!layout || !arSpace || width <= 0 || height <= 0) return false;
    detach(arSpace->startFixedSetupArSpace(*layout, {width, height}));
    return true;
}

bool ArModel::isSelectedDevice(const QVariant& device) const {
    const auto glasses = deviceOf(device);
    auto* native = find<NativeService>();
    if (!native) return true;
    const auto& selected = native->selectedDevice();
    return glasses && selected && selected->id == glasses->id;
}

void ArModel::logSelectedDeviceGone() const {
    logInfo("Selected device disconnected");
}

void ArModel::disconnectDevice(const QVariant& device) {
    const auto glasses = deviceOf(device);
    auto* native = find<NativeService>();
    if (glasses && native) native->disconnectDevice(*glasses);
}

}  // namespace nvx
