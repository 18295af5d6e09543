#include "modules/device_views.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "modules/errors.hpp"
#include "services/logger.hpp"
#include "services/native_service.hpp"

namespace nvx {

using namespace nuvik_native;

namespace {

constexpr std::array<const char*, kResolutionCount> kResolutionNames{"R480p",  "R720p",  "R1080p",  "R1440p",
                                                                     "R2160p", "R4320p", "Captured"};
constexpr std::array<const char*, kFpsCount> kFpsNames{"F30", "F60", "F75", "F90", "F120"};
constexpr std::array<const char*, ArDeviceType::kKindCount> kDeviceKindNames{
    "Virtual", "Xreal", "XrealOne", "Rokid", "Nreal", "Viture", "RayNeo", "Remote"};

template <class Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<const char*, N>& names, const QString& name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i])) return static_cast<Enum>(i);
    return std::nullopt;
}

template <class T>
QVariantList toList(const std::vector<T>& items) {
    QVariantList list;
    for (const auto& item : items) list << toVariant(item);
    return list;
}

template <class T>
QVariant toOptional(const std::optional<T>& item) {
    return item ? QVariant(toVariant(*item)) : QVariant();
}

}  // namespace

QVariantMap toVariant(const RenderingWindow& window) {
    QVariantMap map{
        {"id", static_cast<qint64>(window.id)},
        {"name", QString::fromStdString(window.name)},
        {"friendlyName", QString::fromStdString(window.friendly_name)},
        {"x", window.x},
        {"y", window.y},
        {"width", static_cast<qint64>(window.width)},
        {"height", static_cast<qint64>(window.height)},
        {"scaleFactor", window.scale_factor},
        {"enabled", window.properties.enabled},
        {"captureResolution",
         kResolutionNames[static_cast<std::size_t>(window.properties.capture_resolution)]},
        {"captureFps", kFpsNames[static_cast<std::size_t>(window.properties.capture_fps)]},
    };
    if (const auto* display = std::get_if<RenderingWindowType::Display>(&window.window_type.value)) {
        map.insert({{"isDisplay", true},
                    {"rotation", display->rotation},
                    {"refreshRate", display->refresh_rate},
                    {"isPrimary", display->is_primary},
                    {"isWindow", false}});
    } else {
        const auto& target = std::get<RenderingWindowType::PickedTarget>(window.window_type.value);
        map.insert({{"isDisplay", false}, {"isWindow", target.is_window}});
    }
    return map;
}

QVariantMap toVariant(const ArDevice& device) {
    QVariantMap map{{"id", QString::fromStdString(device.id)},
                    {"name", QString::fromStdString(device.name)},
                    {"brand", QString::fromStdString(device.brand)},
                    {"vendorId", device.vendorId},
                    {"productId", device.productId},
                    {"deviceType", kDeviceKindNames[static_cast<std::size_t>(device.deviceType.kind)]}};
    if (device.deviceType.kind == ArDeviceType::Kind::Remote)
        map.insert("address", QString::fromStdString(device.deviceType.address));
    return map;
}

DeviceViews::DeviceViews(NativeService& native) : _native(&native) {
    _watches.push_back(native.arDevices.subscribe([this](const auto&) { emit arDevicesChanged(); }));
    _watches.push_back(
        native.selectedDevice.subscribe([this](const auto&) { emit selectedDeviceChanged(); }));
    _watches.push_back(native.monitors.subscribe([this](const auto&) { emit monitorsChanged(); }));
    _watches.push_back(
        native.selectedDisplay.subscribe([this](const auto&) { emit selectedDisplayChanged(); }));
    _watches.push_back(native.pickedTargets.subscribe([this](const auto&) { emit pickedTargetsChanged(); }));
    _watches.push_back(native.arSpaceRenderingWindows().subscribe(
        [this](const auto&) { emit arSpaceRenderingWindowsChanged(); }));
}

QVariantList DeviceViews::arDevices() const {
    return toList(_native->arDevices());
}
QVariant DeviceViews::selectedDevice() const {
    return toOptional(_native->selectedDevice());
}
QVariantList DeviceViews::monitors() const {
    return toList(_native->monitors());
}
QVariant DeviceViews::selectedDisplay() const {
    return toOptional(_native->selectedDisplay());
}
QVariantList DeviceViews::pickedTargets() const {
    return toList(_native->pickedTargets());
}
QVariantList DeviceViews::arSpaceRenderingWindows() const {
    return toList(_native->arSpaceRenderingWindows()());
}

bool DeviceViews::selectDevice(const QString& id) {
    const auto& devices = _native->arDevices();
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const ArDevice& device) { return device.id == id.toStdString(); });
    if (it == devices.end()) return false;
    _native->selectedDevice.set(*it);
    return true;
}

const RenderingWindow* DeviceViews::findWindow(qint64 id) const {
    for (const auto* list : {&_native->monitors(), &_native->pickedTargets()})
        for (const auto& window : *list)
            if (static_cast<qint64>(window.id) == id) return &window;
    return nullptr;
}

bool DeviceViews::setSelectedDisplay(qint64 monitorId) {
    const auto device = _native->selectedDevice();
    if (!device) return false;
    if (monitorId < 0) {
        _native->setSelectedDisplayForGlasses(*device, std::nullopt);
        return true;
    }
    const auto& monitors = _native->monitors();
    auto it = std::find_if(monitors.begin(), monitors.end(),
                           [&](const RenderingWindow& w) { return static_cast<qint64>(w.id) == monitorId; });
    if (it == monitors.end()) return false;
    _native->setSelectedDisplayForGlasses(*device, *it);
    return true;
}

void DeviceViews::loadSelectedDisplay() {
    const auto device = _native->selectedDevice();
    if (!device) return;
    try {
        _native->loadSelectedDisplayForGlasses(*device);
    } catch (const std::exception& error) {
        // A remembered display that does not read is as good as none.
        logError(error);
    }
}

void DeviceViews::disconnectDevice() {
    if (const auto device = _native->selectedDevice()) _native->disconnectDevice(*device);
}

void DeviceViews::refreshArDevices() {
    detach(_native->refreshArDevices());
}
void DeviceViews::refreshAvailableMonitors() {
    detach(_native->refreshAvailableMonitors());
}
void DeviceViews::loadVirtualGlasses() {
    detach(_native->loadVirtualGlasses());
}
void DeviceViews::loadRemoteDevice(const QString& address) {
    detach(_native->loadRemoteDevice(address.toStdString()));
}
void DeviceViews::pickTarget() {
    detach(_native->pickTarget());
}

bool DeviceViews::removeRenderingWindow(qint64 id) {
    const auto* window = findWindow(id);
    if (!window) return false;
    detach(_native->removeRenderingWindow(*window));
    return true;
}

bool DeviceViews::setCaptureProperties(qint64 id, bool enabled, const QString& captureResolution,
                                       const QString& captureFps) {
    const auto* found = findWindow(id);
    const auto resolution = fromName<Resolution>(kResolutionNames, captureResolution);
    const auto fps = fromName<Fps>(kFpsNames, captureFps);
    if (!found || !resolution || !fps) return false;
    auto window = *found;
    window.properties = RenderingWindowProperties{enabled, *resolution, *fps};
    _native->updateRenderingWindow(window);
    return true;
}

void DeviceViews::installDrivers() {
    detach([](DeviceViews* self) -> QCoro::Task<> {
        QString failure;
        bool succeeded = true;
        try {
            co_await self->_native->runCommandAsAdmin();
        } catch (const std::exception& error) {
            succeeded = false;
            failure = QString::fromStdString(error.what());
        }
        emit self->driversInstalled(succeeded, failure);
    }(this));
}

}  // namespace nvx
