#include "models/gaming_mode_model.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <variant>

#include "data/capabilities.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "gamemode/handler_preferences.hpp"
#include "models/handler_config_model.hpp"
#include "services/native_service.hpp"

namespace nvx {

using namespace nuvik_native;

struct GamingModeModel::Card {
    bool GamingModeModel::*active;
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

GamingModeModel::GamingModeModel(QObject* parent) : GamingModeModel(gamemode::appOutputs(), parent) {}

GamingModeModel::GamingModeModel(gamemode::OutputFactory outputs, QObject* parent)
    : QObject(parent), factory_(std::move(outputs)) {
    openTrack_ = std::make_unique<Card>(Card{&GamingModeModel::openTrackActive_, {}, {}});
    steamVR_ = std::make_unique<Card>(Card{&GamingModeModel::steamVRActive_, {}, {}});
}

GamingModeModel::~GamingModeModel() {
    close();
    *alive_ = false;
}

void GamingModeModel::open() {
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

void GamingModeModel::open(const ArDevice& device) {
    if (open_) return;
    open_ = true;
    device_ = device;
    // 1. The bridge object of the device service; the service keeps owning it.
    native_ = &service<NativeService>();
    storage_ = &service<StorageService>();
    arBridgeService_ = native_->arBridgeService();
    if (!settingsRead_) {
        settingsRead_ = true;
        try {
            mouseEventHandlerConfig_ = nvx::mouseEventHandlerConfig(*storage_);
        } catch (const std::exception& error) {
            logError(error);  // a stored value of another kind: the default serves
        }
        openTrack_->config = nvx::openTrackConfig(*storage_);
        steamVR_->config = nvx::steamVRConfig(*storage_);
    }
    // 2. The re-broadcast fusion events.
    fusionSubscription_ =
        native_->fusionEventStream.subscribe([this](const FusionEvent& e) { handleFusionEvent(e); });
    // 3. The driver, not waited for; it touches nothing of this state.
    refresh();
    logDebug("Connecting to Ar Bridge: " + bridge_text(device.deviceType));
    if (!arBridgeService_) {
        logError("Error connecting to Ar Bridge: the bridge object was not made");
        return;
    }
    detach([](ArBridgeService bridge, ArDeviceType kind) -> QCoro::Task<> {
        try {
            co_await bridge.startArDriver(kind);
        } catch (...) {
            logError("Error connecting to Ar Bridge: " + errorText(std::current_exception()).toStdString());
        }
    }(*arBridgeService_, device.deviceType));
}

void GamingModeModel::close() {
    if (!open_) return;
    open_ = false;
    // No output hears anything from here on.
    fusionSubscription_.cancel();
    activeHandlers_.clear();
    ensureOutputs();
    for (Card* card : {openTrack_.get(), steamVR_.get()}) {
        card->handler->stop();
        this->*(card->active) = false;
    }
    mouseHandlerActive_ = false;
    // The stop outlives this state when it goes right after.
    detach([](std::shared_ptr<gamemode::ClientsOutput> clients) -> QCoro::Task<> {
        co_await clients->stop();
    }(webSocketHandler_));
    if (!arBridgeService_) return;
    detach([](ArBridgeService bridge) -> QCoro::Task<> {
        try {
            co_await bridge.stopArDriver();
        } catch (...) {
            logError("Error shutting down Ar Bridge: " + errorText(std::current_exception()).toStdString());
        }
    }(*arBridgeService_));
}

void GamingModeModel::refresh() {
    emit changed();
}

StorageService& GamingModeModel::storage() {
    if (!storage_) storage_ = &service<StorageService>();
    return *storage_;
}

void GamingModeModel::ensureOutputs() {
    if (!mouseHandler_) mouseHandler_ = factory_.mouse();
    if (!openTrack_->handler) openTrack_->handler = factory_.stream();
    if (!steamVR_->handler) steamVR_->handler = factory_.stream();
    if (!webSocketHandler_) {
        std::weak_ptr<bool> alive = alive_;
        webSocketHandler_ = factory_.clients([this, alive](int) {
            if (auto shown = alive.lock(); shown && *shown && open_) refresh();
        });
    }
}

void GamingModeModel::removeActive(const gamemode::Output* output) {
    std::erase_if(activeHandlers_, [output](const auto& h) { return h.get() == output; });
}

QString GamingModeModel::title() const {
    return device_ ? QString::fromStdString(device_->name) : QString();
}
QString GamingModeModel::glassesName() const {
    return glassesName_.value_or(QString());
}

QString GamingModeModel::calibrationCard() const {
    if (!glassesName_) return "connecting";
    if (calibrationRunning_ && calibrationProgress_ > 0) return "calibrating";
    return "idle";
}

QString GamingModeModel::progressText() const {
    // A progress outside 0..1 (or not a number) must not reach the integer conversion.
    double percent = calibrationProgress_ * 100;
    if (!std::isfinite(percent)) percent = 0;
    percent = std::clamp(percent, 0.0, 100.0);
    return QString::number(static_cast<int>(std::trunc(percent))) + "%";
}

QString GamingModeModel::steamVRSubtitle() const {
    return hostAndPort(steamVR_->config);
}
QString GamingModeModel::openTrackSubtitle() const {
    return hostAndPort(openTrack_->config);
}
QString GamingModeModel::mouseSubtitle() const {
    return "Sensitivity: " + QString::fromStdString(realText(mouseEventHandlerConfig_.sensitivity));
}
QVariantMap GamingModeModel::mouseConfig() const {
    return toVariant(mouseEventHandlerConfig_);
}
QVariantMap GamingModeModel::openTrackConfig() const {
    return toVariant(openTrack_->config);
}
QVariantMap GamingModeModel::steamVRConfig() const {
    return toVariant(steamVR_->config);
}
bool GamingModeModel::supportsSteamVR() const {
    return Capabilities::supportsSteamVR;
}
QString GamingModeModel::steamVRDocsUrl() const {
    return QStringLiteral(NV_DOCS_URL) + "/docs/features/steamvr";
}

void GamingModeModel::handleFusionEvent(const FusionEvent& event) {
    if (!open_) return;
    const bool delivered =
        std::visit(Overload{
                       [&](const fusion::CalibrationProgress& e) {
                           calibrationProgress_ = e.progress;
                           return true;
                       },
                       [&](const fusion::CalibrationStarted& e) {
                           calibrationRunning_ = e.started;
                           return true;
                       },
                       [&](const fusion::Calibrated& e) {
                           calibrated_ = e.calibrated;
                           return true;
                       },
                       [&](const fusion::GlassConnected& e) {
                           glassesName_ = QString::fromStdString(e.name);
                           return true;
                       },
                       [&](const fusion::GlassDisconnected&) {
                           glassesName_.reset();
                           return true;
                       },
                       [&](const fusion::UpdateImu& e) {
                           const auto& q = e.quaternion.values;
                           const ImuQuat sample{q[0], q[1], q[2], q[3]};
                           // A snapshot: an output may not change the list, but its owner may.
                           const auto handlers = activeHandlers_;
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
    if (delivered && open_) refresh();
}

void GamingModeModel::startCalibration() {
    if (arBridgeService_)
        detach([](ArBridgeService b) -> QCoro::Task<> { co_await b.startCalibration(); }(*arBridgeService_));
}
void GamingModeModel::stopCalibration() {
    if (arBridgeService_)
        detach([](ArBridgeService b) -> QCoro::Task<> { co_await b.stopCalibration(); }(*arBridgeService_));
}
void GamingModeModel::resetCalibration() {
    if (arBridgeService_)
        detach([](ArBridgeService b) -> QCoro::Task<> { co_await b.resetCalibration(); }(*arBridgeService_));
}

void GamingModeModel::toggleMouseHandler() {
    if (!open_) return;
    ensureOutputs();
    if (mouseHandlerActive_) {
        removeActive(mouseHandler_.get());
        mouseHandlerActive_ = false;
    } else {
        mouseHandler_->setConfig(mouseEventHandlerConfig_);
        activeHandlers_.push_back(mouseHandler_);
        mouseHandlerActive_ = true;
    }
    refresh();
}

QCoro::Task<> GamingModeModel::toggleStream(Card& card) {
    if (!open_ || card.starting) co_return;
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
    auto alive = alive_;
    const bool started = co_await handler->start(card.config);
    if (!*alive) {
        // The screen went while the socket was bound: it must not stay open.
        handler->stop();
        co_return;
    }
    card.starting = false;
    if (!open_) {
        handler->stop();
        co_return;
    }
    // A failed start changes nothing (the handler has logged it).
    if (!started || !handler->hasSocket()) co_return;
    activeHandlers_.push_back(handler);
    this->*(card.active) = true;
    refresh();
}

void GamingModeModel::toggleOpenTrack() {
    detach(toggleStream(*openTrack_));
}

QCoro::Task<> GamingModeModel::steamVRAction() {
    if (!open_) co_return;
    if (!storage().isSteamVRConfigChecked()) {
        // The first press shows the driver's configuration instead of starting the stream.
        storage().setIsSteamVRConfigChecked();
        emit steamVRConfigRequested();
        co_return;
    }
    auto alive = alive_;
    co_await factory_.prepareSteamVRConfig(steamVR_->config.port);
    if (!*alive) co_return;
    co_await toggleStream(*steamVR_);
}

void GamingModeModel::toggleSteamVR() {
    detach(steamVRAction());
}
void GamingModeModel::editSteamVR() {
    emit steamVRConfigRequested();
}

QCoro::Task<> GamingModeModel::restartIfRunning(Card& card) {
    if (!(this->*(card.active))) co_return;
    auto handler = card.handler;
    auto alive = alive_;
    const bool restarted = co_await handler->updateConfig(card.config);
    if (!*alive || !open_ || restarted) co_return;
    // A stream that could not start again sends nothing: its card must not show it running.
    removeActive(handler.get());
    handler->stop();
    this->*(card.active) = false;
    refresh();
}

void GamingModeModel::setMouseConfig(const MouseEventHandlerConfig& config) {
    if (!std::isfinite(config.sensitivity)) {
        logError("Mouse settings refused: the sensitivity is not a finite number");
        return;
    }
    mouseEventHandlerConfig_ = config;
    refresh();
    setMouseEventHandlerConfig(storage(), config);
    if (mouseHandlerActive_) mouseHandler_->setConfig(config);
}

void GamingModeModel::setOpenTrackConfig(const NetworkProtocolConfig& config) {
    if (!std::isfinite(config.sensitivity)) {
        logError("OpenTrack settings refused: the sensitivity is not a finite number");
        return;
    }
    openTrack_->config = config;
    refresh();
    nvx::setOpenTrackConfig(storage(), config);
    detach(restartIfRunning(*openTrack_));
}

void GamingModeModel::setSteamVRConfig(const NetworkProtocolConfig& config) {
    if (!std::isfinite(config.sensitivity)) {
        logError("SteamVR settings refused: the sensitivity is not a finite number");
        return;
    }
    steamVR_->config = config;
    refresh();
    nvx::setSteamVRConfig(storage(), config);
    detach(restartIfRunning(*steamVR_));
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

bool GamingModeModel::saveMouseConfig(const QVariantMap& config) {
    return applyMap<MouseEventHandlerConfig>(
        config, mouseConfigFromVariant, [this](const auto& c) { setMouseConfig(c); }, "Mouse");
}

bool GamingModeModel::saveOpenTrackConfig(const QVariantMap& config) {
    return applyMap<NetworkProtocolConfig>(
        config, networkConfigFromVariant, [this](const auto& c) { setOpenTrackConfig(c); }, "OpenTrack");
}

bool GamingModeModel::saveSteamVRConfig(const QVariantMap& config) {
    return applyMap<NetworkProtocolConfig>(
        config, networkConfigFromVariant, [this](const auto& c) { setSteamVRConfig(c); }, "SteamVR");
}

}  // namespace nvx
