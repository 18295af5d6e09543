#include "models/device_model.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "services/native_service.hpp"

namespace nvx {

using namespace nuvik_native;

namespace {

// The names the screens use are the records' JSON names, read from their descriptions.
template <class T>
constexpr std::span<const std::string_view> namesOf() {
    return describe(::records::type<T>).names;
}
QString text(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}
template <class T, class Value>
QString nameOf(Value value) {
    return text(namesOf<T>()[static_cast<std::size_t>(value)]);
}
template <class Enum>
std::optional<Enum> fromName(const QString& name) {
    const auto names = namesOf<Enum>();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i].data(), static_cast<qsizetype>(names[i].size())))
            return static_cast<Enum>(i);
    return std::nullopt;
}

// A value as the views read it: text as a string, an enumeration by its name, a number as an int
// when every value of its type fits one (a qint64 when not).
template <class T>
QVariant viewValue(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::cmp_less_equal(std::numeric_limits<T>::max(), std::numeric_limits<int>::max()))
            return static_cast<int>(value);
        else
            return static_cast<qint64>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return QString::fromStdString(value);
    } else {
        static_assert(std::is_enum_v<T>, "a member the views have no form for");
        return nameOf<T>(value);
    }
}

template <class Tuple, class F>
void forEach(const Tuple& tuple, F&& f) {
    std::apply([&](const auto&... each) { (f(each), ...); }, tuple);
}

template <class T>
void join(QVariantMap& map, std::string_view name, const T& value);

// The views tell a display from a picked target by a flag, and a display is never a window.
void join(QVariantMap& map, std::string_view, const RenderingWindowType& type) {
    const bool display = type.kind == RenderingWindowType::Kind::Display;
    map.insert("isDisplay", display);
    jsonio::with_payload(
        describe(::records::type<RenderingWindowType>).alts, type.kind, [&](const auto& alt) {
            forEach(alt.fields,
                    [&](const auto& field) { join(map, field.bridge_name, type.*(field.member)); });
        });
    if (display) map.insert("isWindow", false);
}

// The kind by name, and a remote device's "address" beside it.
void join(QVariantMap& map, std::string_view name, const ArDeviceType& type) {
    map.insert(text(name), nameOf<ArDeviceType>(type.kind));
    if (type.kind == ArDeviceType::Kind::Remote) map.insert("address", QString::fromStdString(type.address));
}

// A record adds its fields under their names on the bridge, a record inside it its own fields to
// the same map.
template <class T>
void join(QVariantMap& map, std::string_view name, const T& value) {
    if constexpr (requires { describe(::records::type<T>).fields; }) {
        forEach(describe(::records::type<T>).fields,
                [&](const auto& field) { join(map, field.bridge_name, value.*(field.member)); });
    } else {
        map.insert(text(name), viewValue(value));
    }
}

template <class Record>
QVariantMap viewMap(const Record& record) {
    QVariantMap map;
    join(map, {}, record);
    return map;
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
    return viewMap(window);
}

QVariantMap toVariant(const ArDevice& device) {
    return viewMap(device);
}

DeviceModel::DeviceModel(NativeService& native) : native_(&native) {
    watches_.push_back(native.arDevices.subscribe([this](const auto&) { emit arDevicesChanged(); }));
    watches_.push_back(
        native.selectedDevice.subscribe([this](const auto&) { emit selectedDeviceChanged(); }));
    watches_.push_back(native.monitors.subscribe([this](const auto&) { emit monitorsChanged(); }));
    watches_.push_back(
        native.selectedDisplay.subscribe([this](const auto&) { emit selectedDisplayChanged(); }));
    watches_.push_back(native.pickedTargets.subscribe([this](const auto&) { emit pickedTargetsChanged(); }));
    watches_.push_back(native.arSpaceRenderingWindows().subscribe(
        [this](const auto&) { emit arSpaceRenderingWindowsChanged(); }));
}

QVariantList DeviceModel::arDevices() const {
    return toList(native_->arDevices());
}
QVariant DeviceModel::selectedDevice() const {
    return toOptional(native_->selectedDevice());
}
QVariantList DeviceModel::monitors() const {
    return toList(native_->monitors());
}
QVariant DeviceModel::selectedDisplay() const {
    return toOptional(native_->selectedDisplay());
}
QVariantList DeviceModel::pickedTargets() const {
    return toList(native_->pickedTargets());
}
QVariantList DeviceModel::arSpaceRenderingWindows() const {
    return toList(native_->arSpaceRenderingWindows()());
}

bool DeviceModel::selectDevice(const QString& id) {
    const auto& devices = native_->arDevices();
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const ArDevice& device) { return device.id == id.toStdString(); });
    if (it == devices.end()) return false;
    native_->selectedDevice.set(*it);
    return true;
}

const RenderingWindow* DeviceModel::findWindow(qint64 id) const {
    for (const auto* list : {&native_->monitors(), &native_->pickedTargets()})
        for (const auto& window : *list)
            if (static_cast<qint64>(window.id) == id) return &window;
    return nullptr;
}

bool DeviceModel::setSelectedDisplay(qint64 monitorId) {
    const auto device = native_->selectedDevice();
    if (!device) return false;
    if (monitorId < 0) {
        native_->setSelectedDisplayForGlasses(*device, std::nullopt);
        return true;
    }
    const auto& monitors = native_->monitors();
    auto it = std::find_if(monitors.begin(), monitors.end(),
                           [&](const RenderingWindow& w) { return static_cast<qint64>(w.id) == monitorId; });
    if (it == monitors.end()) return false;
    native_->setSelectedDisplayForGlasses(*device, *it);
    return true;
}

void DeviceModel::loadSelectedDisplay() {
    const auto device = native_->selectedDevice();
    if (!device) return;
    try {
        native_->loadSelectedDisplayForGlasses(*device);
    } catch (const std::exception& error) {
        // A remembered display that does not read is as good as none.
        logError(error);
    }
}

void DeviceModel::disconnectDevice() {
    if (const auto device = native_->selectedDevice()) native_->disconnectDevice(*device);
}

void DeviceModel::refreshArDevices() {
    detach(native_->refreshArDevices());
}
void DeviceModel::refreshAvailableMonitors() {
    detach(native_->refreshAvailableMonitors());
}
void DeviceModel::loadVirtualGlasses() {
    detach(native_->loadVirtualGlasses());
}
void DeviceModel::loadRemoteDevice(const QString& address) {
    detach(native_->loadRemoteDevice(address.toStdString()));
}
void DeviceModel::pickTarget() {
    detach(native_->pickTarget());
}

bool DeviceModel::removeRenderingWindow(qint64 id) {
    const auto* window = findWindow(id);
    if (!window) return false;
    detach(native_->removeRenderingWindow(*window));
    return true;
}

bool DeviceModel::setCaptureProperties(qint64 id, bool enabled, const QString& captureResolution,
                                       const QString& captureFps) {
    const auto* found = findWindow(id);
    const auto resolution = fromName<Resolution>(captureResolution);
    const auto fps = fromName<Fps>(captureFps);
    if (!found || !resolution || !fps) return false;
    auto window = *found;
    window.properties = RenderingWindowProperties{enabled, *resolution, *fps};
    native_->updateRenderingWindow(window);
    return true;
}

void DeviceModel::installDrivers() {
    detach([](DeviceModel* self) -> QCoro::Task<> {
        QString failure;
        bool succeeded = true;
        try {
            co_await self->native_->runCommandAsAdmin();
        } catch (const std::exception& error) {
            succeeded = false;
            failure = QString::fromStdString(error.what());
        }
        emit self->driversInstalled(succeeded, failure);
    }(this));
}

}  // namespace nvx
