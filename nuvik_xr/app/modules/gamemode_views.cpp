#include "modules/gamemode_views.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <variant>

#include "data/capabilities.hpp"
#include "gamemode/handler_config_views.hpp"
#include "gamemode/handler_preferences.hpp"
#include "modules/errors.hpp"
#include "modules/ui.hpp"
#include "services/logger.hpp"
#include "services/native_service.hpp"
#include "services/service_registry.hpp"
#include "services/storage_service.hpp"

namespace nvx {

using namespace nuvik_native;

struct GamingModeState::Card {
    bool GamingModeState::*active;
    std::shared_ptr<gamemode::StreamOutput> handler;
    NetworkProtocolConfig config;
    // A start in flight: a second press must not start (and feed) the stream twice.
    bool starting = false;
};

namespace {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

QString hostAndPort(const NetworkProtocolConfig& config) {
    return QString::fromStdString(config.host) + ":" + QString::number(config.port);
}

}  // namespace

GamingModeState::GamingModeState(QObject* parent) : GamingModeState(gamemode::appOutputs(), parent) {}

GamingModeState::GamingModeState(gamemode::OutputFactory outputs, QObject* parent)
    : QObject(parent), _factory(std::move(outputs)) {
    _openTrack = std::make_unique<Card>(Card{&GamingModeState::_openTrackActive, {}, {}});
    _steamVR = std::make_unique<Card>(Card{&GamingModeState::_steamVRActive, {}, {}});
}

GamingModeState::~GamingModeState() {
    close();
    *_alive = false;
}

void GamingModeState::open() {
    if (!ServiceRegistry::instance().has<NativeService>()) {
        logError("Game mode opened without the device service");
        return;
    }
    const auto device = service<NativeService>().selectedDevice();
    if (!device) {
        logError("Game mode opened without chosen glasses");
        return;
    }
    open(*device);
}

void GamingModeState::open(const ArDevice& device) {
    if (_open) return;
    _open = true;
    _device = device;
    // 1. The bridge object of the device service; the service keeps owning it.
    _native = &service<NativeService>();
    _storage = &service<StorageService>();
    _arBridgeService = _native->arBridgeService();
    if (!_settingsRead) {
        _settingsRead = true;
        try {
            _mouseEventHandlerConfig = nvx::mouseEventHandlerConfig(*_storage);
        } catch (const std::exception& error) {
            logError(error);  // a stored value of another kind: the default serves
        }
        _openTrack->config = nvx::openTrackConfig(*_storage);
        _steamVR->config = nvx::steamVRConfig(*_storage);
    }
    // 2. The re-broadcast fusion events.
    _fusionSubscription =
        _native->fusionEventStream.subscribe([this](const FusionEvent& e) { handleFusionEvent(e); });
    // 3. The driver, not waited for; it touches nothing of this state.
    refresh();
    logDebug("Connecting to Ar Bridge: " + to_string(device.deviceType));
    if (!_arBridgeService) {
        logError("Error connecting to Ar Bridge: the bridge object was not made");
        return;
    }
    detach([](ArBridgeService bridge, ArDeviceType kind) -> QCoro::Task<> {
        try {
            co_await bridge.startArDriver(kind);
        } catch (...) {
            logError("Error connecting to Ar Bridge: " + errorText(std::current_exception()).toStdString());
        }
    }(*_arBridgeService, device.deviceType));
}

void GamingModeState::close() {
    if (!_open) return;
    _open = false;
    // No output hears anything from here on.
    _fusionSubscription.cancel();
    _activeHandlers.clear();
    ensureOutputs();
    for (Card* card : {_openTrack.get(), _steamVR.get()}) {
        card->handler->stop();
        this->*(card->active) = false;
    }
    _mouseHandlerActive = false;
    // The stop outlives this state when it goes right after.
    detach([](std::shared_ptr<gamemode::ClientsOutput> clients) -> QCoro::Task<> {
        co_await clients->stop();
    }(_webSocketHandler));
    if (!_arBridgeService) return;
    detach([](ArBridgeService bridge) -> QCoro::Task<> {
        try {
            co_await bridge.stopArDriver();
        } catch (...) {
            logError("Error shutting down Ar Bridge: " + errorText(std::current_exception()).toStdString());
        }
    }(*_arBridgeService));
}

void GamingModeState::refresh() {
    emit changed();
}

StorageService& GamingModeState::storage() {
    if (!_storage) _storage = &service<StorageService>();
    return *_storage;
}

void GamingModeState::ensureOutputs() {
    if (!_mouseHandler) _mouseHandler = _factory.mouse();
    if (!_openTrack->handler) _openTrack->handler = _factory.stream();
    if (!_steamVR->handler) _steamVR->handler = _factory.stream();
    if (!_webSocketHandler) {
        std::weak_ptr<bool> alive = _alive;
        _webSocketHandler = _factory.clients([this, alive](int) {
            if (auto shown = alive.lock(); shown && *shown && _open) refresh();
        });
    }
}

void GamingModeState::removeActive(const gamemode::Output* output) {
    std::erase_if(_activeHandlers, [output](const auto& h) { return h.get() == output; });
}

QString GamingModeState::title() const {
    return _device ? QString::fromStdString(_device->name) : QString();
}
QString GamingModeState::glassesName() const {
    return _glassesName.value_or(QString());
}

QString GamingModeState::calibrationCard() const {
    if (!_glassesName) return "connecting";
    if (_calibrationRunning && _calibrationProgress > 0) return "calibrating";
    return "idle";
}

QString GamingModeState::progressText() const {
    // A progress outside 0..1 (or not a number) must not reach the integer conversion.
    double percent = _calibrationProgress * 100;
    if (!std::isfinite(percent)) percent = 0;
    percent = std::clamp(percent, 0.0, 100.0);
    return QString::number(static_cast<int>(std::trunc(percent))) + "%";
}

QString GamingModeState::steamVRSubtitle() const {
    return hostAndPort(_steamVR->config);
}
QString GamingModeState::openTrackSubtitle() const {
    return hostAndPort(_openTrack->config);
}
QString GamingModeState::mouseSubtitle() const {
    return "Sensitivity: " + QString::fromStdString(realText(_mouseEventHandlerConfig.sensitivity));
}
QVariantMap GamingModeState::mouseConfig() const {
    return toVariant(_mouseEventHandlerConfig);
}
QVariantMap GamingModeState::openTrackConfig() const {
    return toVariant(_openTrack->config);
}
QVariantMap GamingModeState::steamVRConfig() const {
    return toVariant(_steamVR->config);
}
bool GamingModeState::supportsSteamVR() const {
    return Capabilities::supportsSteamVR;
}
QString GamingModeState::steamVRDocsUrl() const {
    return QStringLiteral(NV_DOCS_URL) + "/docs/features/steamvr";
}

void GamingModeState::handleFusionEvent(const FusionEvent& event) {
    if (!_open) return;
    const bool delivered =
        std::visit(Overload{
                       [&](const fusion::CalibrationProgress& e) {
                           _calibrationProgress = e.progress;
                           return true;
                       },
                       [&](const fusion::CalibrationStarted& e) {
                           _calibrationRunning = e.started;
                           return true;
                       },
                       [&](const fusion::Calibrated& e) {
                           _calibrated = e.calibrated;
                           return true;
                       },
                       [&](const fusion::GlassConnected& e) {
                           _glassesName = QString::fromStdString(e.name);
                           return true;
                       },
                       [&](const fusion::GlassDisconnected&) {
                           _glassesName.reset();
                           return true;
                       },
                       [&](const fusion::UpdateImu& e) {
                           const auto& q = e.quaternion.values;
                           const ImuQuat sample{q[0], q[1], q[2], q[3]};
                           // A snapshot: an output may not change the list, but its owner may.
                           const auto handlers = _activeHandlers;
                           try {
                               for (const auto& handler : handlers) handler->handleEvent(sample);
                           } catch (...) {
                               // This sample goes no further; the next one is handled as usual.
                               reportUnhandled(std::current_exception());
                               return false;
                           }
                           return true;
                       },
                       [&](const fusion::Error& e) {
                           detach(UI::instance().presentError("Error: " + QString::fromStdString(e.message) +
                                                              " \nTry restarting the app"));
                           return true;
                       },
                   },
                   event.value);
    if (delivered && _open) refresh();
}

void GamingModeState::startCalibration() {
    if (_arBridgeService)
        detach([](ArBridgeService b) -> QCoro::Task<> { co_await b.startCalibration(); }(*_arBridgeService));
}
void GamingModeState::stopCalibration() {
    if (_arBridgeService)
        detach([](ArBridgeService b) -> QCoro::Task<> { co_await b.stopCalibration(); }(*_arBridgeService));
}
void GamingModeState::resetCalibration() {
    if (_arBridgeService)
        detach([](ArBridgeService b) -> QCoro::Task<> { co_await b.resetCalibration(); }(*_arBridgeService));
}

void GamingModeState::toggleMouseHandler() {
    if (!_open) return;
    ensureOutputs();
    if (_mouseHandlerActive) {
        removeActive(_mouseHandler.get());
        _mouseHandlerActive = false;
    } else {
        _mouseHandler->setConfig(_mouseEventHandlerConfig);
        _activeHandlers.push_back(_mouseHandler);
        _mouseHandlerActive = true;
    }
    refresh();
}

QCoro::Task<> GamingModeState::toggleStream(Card& card) {
    if (!_open || card.starting) co_return;
    ensureOutputs();
    auto handler = card.handler;
    if (this->*(card.active)) {
        removeActive(handler.get());
        handler->stop();
        this->*(card.active) = false;
        refresh();
        co_return;
    }
    card.starting = true;
    auto alive = _alive;
    const bool started = co_await handler->start(card.config);
    if (!*alive) {
        // The screen went while the socket was bound: it must not stay open.
        handler->stop();
        co_return;
    }
    card.starting = false;
    if (!_open) {
        handler->stop();
        co_return;
    }
    // A failed start changes nothing (the handler has logged it).
    if (!started || !handler->hasSocket()) co_return;
    _activeHandlers.push_back(handler);
    this->*(card.active) = true;
    refresh();
}

void GamingModeState::toggleOpenTrack() {
    detach(toggleStream(*_openTrack));
}

QCoro::Task<> GamingModeState::steamVRAction() {
    if (!_open) co_return;
    if (!storage().isSteamVRConfigChecked()) {
        // The first press shows the driver's configuration instead of starting the stream.
        storage().setIsSteamVRConfigChecked();
        emit steamVRConfigRequested();
        co_return;
    }
    auto alive = _alive;
    co_await _factory.prepareSteamVRConfig(_steamVR->config.port);
    if (!*alive) co_return;
    co_await toggleStream(*_steamVR);
}

void GamingModeState::toggleSteamVR() {
    detach(steamVRAction());
}
void GamingModeState::editSteamVR() {
    emit steamVRConfigRequested();
}

QCoro::Task<> GamingModeState::restartIfRunning(Card& card) {
    if (!(this->*(card.active))) co_return;
    auto handler = card.handler;
    auto alive = _alive;
    const bool restarted = co_await handler->updateConfig(card.config);
    if (!*alive || !_open || restarted) co_return;
    // A stream that could not start again sends nothing: its card must not show it running.
    removeActive(handler.get());
    handler->stop();
    this->*(card.active) = false;
    refresh();
}

void GamingModeState::setMouseConfig(const MouseEventHandlerConfig& config) {
    if (!std::isfinite(config.sensitivity)) {
        logError("Mouse settings refused: the sensitivity is not a finite number");
        return;
    }
    _mouseEventHandlerConfig = config;
    refresh();
    setMouseEventHandlerConfig(storage(), config);
    if (_mouseHandlerActive) _mouseHandler->setConfig(config);
}

void GamingModeState::setOpenTrackConfig(const NetworkProtocolConfig& config) {
    if (!std::isfinite(config.sensitivity)) {
        logError("OpenTrack settings refused: the sensitivity is not a finite number");
        return;
    }
    _openTrack->config = config;
    refresh();
    nvx::setOpenTrackConfig(storage(), config);
    detach(restartIfRunning(*_openTrack));
}

void GamingModeState::setSteamVRConfig(const NetworkProtocolConfig& config) {
    if (!std::isfinite(config.sensitivity)) {
        logError("SteamVR settings refused: the sensitivity is not a finite number");
        return;
    }
    _steamVR->config = config;
    refresh();
    nvx::setSteamVRConfig(storage(), config);
    detach(restartIfRunning(*_steamVR));
}

// The dialogs hand plain maps; one that is not a record is refused whole.
template <class Record, class Parse, class Apply>
static bool applyMap(const QVariantMap& map, Parse parse, Apply apply, const char* what) {
    std::optional<Record> record;
    try {
        record = parse(map);
    } catch (const std::exception& error) {
        logError(std::string(what) + " settings refused: " + error.what());
        return false;
    }
    apply(*record);
    return true;
}

bool GamingModeState::saveMouseConfig(const QVariantMap& map) {
    return applyMap<MouseEventHandlerConfig>(
        map, mouseConfigFromVariant, [this](const auto& c) { setMouseConfig(c); }, "Mouse");
}

bool GamingModeState::saveOpenTrackConfig(const QVariantMap& map) {
    return applyMap<NetworkProtocolConfig>(
        map, networkConfigFromVariant, [this](const auto& c) { setOpenTrackConfig(c); }, "OpenTrack");
}

bool GamingModeState::saveSteamVRConfig(const QVariantMap& map) {
    return applyMap<NetworkProtocolConfig>(
        map, networkConfigFromVariant, [this](const auto& c) { setSteamVRConfig(c); }, "SteamVR");
}

}  // namespace nvx
