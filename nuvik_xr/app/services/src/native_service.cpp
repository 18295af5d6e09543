#include "services/native_service.hpp"

#include <QGuiApplication>
#include <QObject>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "data/capabilities.hpp"
#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/window_utils.hpp"
#include "services/virtual_display_service.hpp"

namespace nvx {

using namespace nuvik_native;

namespace {

bool isDisplay(const RenderingWindow& window) {
    return window.window_type.kind == RenderingWindowType::Kind::Display;
}

// The library objects exist once init has made them; a use before that is a programming error.
template <class T>
const T& made(const std::optional<T>& object, const char* what) {
    if (!object) throw std::logic_error(std::string("NativeService used before init made its ") + what);
    return *object;
}

template <class List, class Pred>
auto findFirst(const List& list, Pred pred) {
    return std::find_if(list.begin(), list.end(), pred);
}

// `device`, added to the glasses list unless one with its id is there already.
ArDevice listedOnce(Observable<std::vector<ArDevice>>& devices, ArDevice device) {
    const auto& list = devices.value();
    if (findFirst(list, [&](const ArDevice& d) { return d.id == device.id; }) == list.end()) {
        auto copy = list;
        copy.push_back(device);
        devices.set(std::move(copy));
    }
    return device;
}

// Runs `action` once, after the app's window has drawn its next frame; without a window that
// draws, on the next turn of the event loop.
void afterNextFrame(std::function<void()> action) {
    auto once = std::make_shared<std::function<void()>>(std::move(action));
    auto run = [once] {
        if (auto act = std::exchange(*once, {})) act();
    };
    auto* window = qobject_cast<QQuickWindow*>(appWindow());
    if (window && window->isExposed()) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [run, connection] {
            QObject::disconnect(*connection);
            run();
        });
        window->update();
        // A window that stops drawing (hidden meanwhile) must not keep the selection forever.
        QTimer::singleShot(500, window, run);
        return;
    }
    QTimer::singleShot(0, run);
}

}  // namespace

NativeService::NativeService() {
    // The computed list follows its three inputs; it subscribes first, so watches installed
    // later already see it current.
    watches_.push_back(monitors.subscribe([this](const auto&) { recomputeArSpaceRenderingWindows(); }));
    watches_.push_back(
        selectedDisplay.subscribe([this](const auto&) { recomputeArSpaceRenderingWindows(); }));
    watches_.push_back(pickedTargets.subscribe([this](const auto&) { recomputeArSpaceRenderingWindows(); }));
}

NativeService::~NativeService() {
    // Nothing may reach this service once it is going.
    if (fusionEvents_) fusionEvents_->cancel();
    if (hotPlug_) hotPlug_->cancel();
}

std::string NativeService::selectedDisplayKey(std::uint16_t productId) {
    return "glasses_" + std::to_string(productId);
}

QCoro::Task<NativeService*> NativeService::init(ArSpaceControl& arSpace) {
    arSpace_ = &arSpace;
    // 1. Display changes.
    listenToScreenEvents();
    // 2. The library objects, one after another.
    glassesService_ = co_await GlassesService::newInstance();
    virtualDisplay_ = co_await VirtualDisplay::newInstance();
    vidraService_ = co_await VidraService::newInstance();
    arBridgeService_ = co_await ArBridgeService::newInstance();
    // 3. Fusion events, handed on unchanged.
    fusionEvents_ = arBridgeService_->fusionEvents();
    fusionEvents_->listen([this](const FusionEvent& event) { fusionEventStream.publish(event); },
                          [](std::exception_ptr error) {
                              logError("The glasses' fusion events ended: " + errorText(error).toStdString());
                          });
    // 4. Hot-plug lists.
    hotPlug_ = glassesService_->setListener();
    hotPlug_->listen([this](const std::vector<ArDevice>& devices) { onHotPlug(devices); },
                     [](std::exception_ptr error) {
                         logError("The glasses' hot-plug stream ended: " + errorText(error).toStdString());
                     });
    // 5. The first lists, not waited for.
    detach([](NativeService* self) -> QCoro::Task<> { co_await self->refreshArDevices(); }(this));
    detach(refreshAvailableMonitors());
    // 6. The two watches, each run once now.
    watches_.push_back(monitors.subscribe([this](const auto&) { effectSelectedDisplayIsAMonitor(); }));
    watches_.push_back(selectedDisplay.subscribe([this](const auto&) { effectSelectedDisplayIsAMonitor(); }));
    effectSelectedDisplayIsAMonitor();
    watches_.push_back(selectedDevice.subscribe([this](const auto&) { effectNoRendererWithoutGlasses(); }));
    watches_.push_back(selectedDisplay.subscribe([this](const auto&) { effectNoRendererWithoutGlasses(); }));
    watches_.push_back(
        arSpace_->arSpaceConnected().subscribe([this](bool) { effectNoRendererWithoutGlasses(); }));
    effectNoRendererWithoutGlasses();
    co_return this;
}

void NativeService::listenToScreenEvents() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    screenEvents_ = std::make_unique<QObject>();
    QObject* context = screenEvents_.get();
    auto watchScreen = [this, context](QScreen* screen) {
        auto changed = [this] { onScreenEvent("display-changed"); };
        QObject::connect(screen, &QScreen::geometryChanged, context, changed);
        QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, context, changed);
        QObject::connect(screen, &QScreen::orientationChanged, context, changed);
        QObject::connect(screen, &QScreen::refreshRateChanged, context, changed);
    };
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, context, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        onScreenEvent("display-added");
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, context,
                     [this](QScreen*) { onScreenEvent("display-removed"); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, context,
                     [this](QScreen*) { onScreenEvent("display-changed"); });
}

void NativeService::onScreenEvent(const std::string& name) {
    logInfo("Screen Event: " + name);
    detach(refreshAvailableMonitors());
}

void NativeService::onHotPlug(const std::vector<ArDevice>& devices) {
    arDevices.set(devices);
    const auto& selected = selectedDevice.value();
    if (selected &&
        findFirst(devices, [&](const ArDevice& d) { return d.id == selected->id; }) == devices.end()) {
        logInfo("Selected device is not in the list, resetting");
        selectedDevice.set(std::nullopt);
    }
}

QCoro::Task<std::vector<ArDevice>> NativeService::refreshArDevices() {
    auto devices = co_await made(glassesService_, "GlassesService").getConnectedDevices();
    arDevices.set(devices);
    co_return devices;
}

QCoro::Task<> NativeService::refreshAvailableMonitors() {
    auto fresh = co_await common_monitor_handler::getRenderingWindows();
    std::string entries;
    for (const auto& monitor : fresh) {
        if (!entries.empty()) entries += ", ";
        entries += std::to_string(monitor.id) + ": " + monitor.name + " - " + monitor.friendly_name;
    }
    logDebug("Refreshed Available Monitors: " + entries);
    // The user's enabled flag, capture size and rate survive every refresh; everything else is
    // taken from the system.
    const auto& known = monitors.value();
    std::vector<RenderingWindow> updated;
    updated.reserve(fresh.size());
    for (auto& monitor : fresh) {
        auto it = findFirst(known, [&](const RenderingWindow& w) { return w.id == monitor.id; });
        if (it != known.end()) monitor.properties = it->properties;
        updated.push_back(std::move(monitor));
    }
    monitors.set(std::move(updated));
}

void NativeService::recomputeArSpaceRenderingWindows() {
    // The monitors but the glasses' display; the picked targets after them where the build offers
    // picking.
    std::vector<RenderingWindow> windows;
    const auto& display = selectedDisplay.value();
    for (const auto& monitor : monitors.value())
        if (!display || monitor.id != display->id) windows.push_back(monitor);
    if (Capabilities::supportsPickedTargets)
        windows.insert(windows.end(), pickedTargets.value().begin(), pickedTargets.value().end());
    arSpaceRenderingWindows_.set(std::move(windows));
}

void NativeService::effectSelectedDisplayIsAMonitor() {
    const auto& display = selectedDisplay.value();
    if (!display) return;
    const auto& list = monitors.value();
    if (findFirst(list, [&](const RenderingWindow& w) { return w.id == display->id; }) != list.end()) return;
    logInfo("Selected monitor is not in the list, resetting");
    selectedDisplay.set(std::nullopt);
}

void NativeService::effectNoRendererWithoutGlasses() {
    if (!arSpace_ || !arSpace_->arSpaceConnected().value()) return;
    const bool hasDisplay = selectedDisplay.value().has_value();
    const bool hasDevice = selectedDevice.value().has_value();
    if (hasDisplay && hasDevice) return;
    logInfo(std::string("Stopping ArSpace: SelectedMonitor: ") + (hasDisplay ? "true" : "false") +
            ", SelectedDevice: " + (hasDevice ? "true" : "false"));
    arSpace_->stopArSpaceProcessIfRunning();
}

void NativeService::disconnectDevice(const ArDevice& device) {
    logInfo("Disconnecting Device " + device.name);
    AppRouter::instance().go("HomeView", false);
    afterNextFrame([this] {
        selectedDevice.set(std::nullopt);
        selectedDisplay.set(std::nullopt);
    });
}

void NativeService::loadSelectedDisplayForGlasses(const ArDevice& device) {
    auto stored = service<StorageService>().getSelectedDisplayId(device.productId);
    if (!stored) return;
    const auto& list = monitors.value();
    auto it =
        findFirst(list, [&](const RenderingWindow& w) { return static_cast<std::int64_t>(w.id) == *stored; });
    selectedDisplay.set(it == list.end() ? std::nullopt : std::optional<RenderingWindow>(*it));
}

void NativeService::setSelectedDisplayForGlasses(const ArDevice& device,
                                                 std::optional<RenderingWindow> window) {
    service<StorageService>().setSelectedDisplayId(
        device.productId, window ? std::optional<std::int64_t>(window->id) : std::nullopt);
    selectedDisplay.set(std::move(window));
}

QCoro::Task<> NativeService::pickTarget() {
    auto target = co_await made(vidraService_, "VidraService").showTargetPicker();
    if (!target) co_return;  // cancelled
    RenderingWindow window;
    window.id = target->id;
    window.name = target->title;
    window.friendly_name = target->title;
    if (target->position) {
        // Positions beyond the signed range cannot be desktop positions: they saturate.
        auto clamp = [](std::uint32_t v) {
            return static_cast<std::int32_t>(std::min<std::uint32_t>(
                v, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
        };
        window.x = clamp(target->position->first);
        window.y = clamp(target->position->second);
    }
    window.width = target->size ? target->size->first : 1920;
    window.height = target->size ? target->size->second : 1080;
    window.scale_factor = 1.0;
    window.window_type = RenderingWindowType::picked_target(target->isWindow);
    window.properties = RenderingWindowProperties{true, Resolution::R1080p, Fps::F60};
    auto targets = pickedTargets.value();
    targets.push_back(window);
    pickedTargets.set(std::move(targets));
    detach(arSpace_->sendMessageToArSpace(ServerMessage::activate(window)));
}

QCoro::Task<> NativeService::removeRenderingWindow(RenderingWindow window) {
    if (isDisplay(window)) {
        // The monitor leaves the list with the display-change refresh.
        co_await service<VirtualDisplayService>().removeVirtualDisplayByMonitor(window);
    } else {
        co_await made(vidraService_, "VidraService").disposeTarget(window.id);
        auto targets = pickedTargets.value();
        std::erase_if(targets, [&](const RenderingWindow& w) { return w.id == window.id; });
        pickedTargets.set(std::move(targets));
    }
    // A named message: GCC 12 destroys a temporary of a co_await expression as the wrong type.
    ServerMessage deactivate{ServerMessage::deactivate(window)};
    co_await arSpace_->sendMessageToArSpace(std::move(deactivate));
}

QCoro::Task<> NativeService::removeAllPickedTargets() {
    const auto targets = pickedTargets.value();
    for (const auto& target : targets) co_await removeRenderingWindow(target);
}

int NativeService::getRenderingWindowIndex(const RenderingWindow& window) const {
    const auto& list = isDisplay(window) ? monitors.value() : pickedTargets.value();
    auto it = findFirst(list, [&](const RenderingWindow& w) { return w.id == window.id; });
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void NativeService::updateRenderingWindow(const RenderingWindow& window) {
    const int index = getRenderingWindowIndex(window);
    if (index == -1) {
        logError("Rendering window not found");
        return;
    }
    auto& list = isDisplay(window) ? monitors : pickedTargets;
    auto copy = list.value();
    copy[static_cast<std::size_t>(index)] = window;
    list.set(std::move(copy));
    logInfo("Updated rendering window: " + std::to_string(window.id));
}

QCoro::Task<ArDevice> NativeService::loadVirtualGlasses() {
    co_return listedOnce(arDevices, co_await ar_device::virtualDevice());
}

QCoro::Task<ArDevice> NativeService::loadRemoteDevice(std::string address) {
    co_return listedOnce(arDevices, co_await ar_device::remoteDevice(address));
}

QCoro::Task<> NativeService::runCommandAsAdmin() {
    bool failed = false;
    try {
        co_await runAsAdmin();
    } catch (const std::exception& error) {
        logError(error.what());
        failed = true;
    }
    // The splash screen shows this text as it is.
    if (failed) throw std::runtime_error("Failed to install drivers");
}

}  // namespace nvx
