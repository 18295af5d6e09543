#include "services/ar_space_service.hpp"

#include <QFileInfo>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <variant>

#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "foundation/window_utils.hpp"
#include "jsonio/utf8.hpp"
#include "services/file_service.hpp"
#include "services/virtual_display_service.hpp"

namespace nvx {

using namespace nuvik_native;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kDefaultRefreshRate = 60;
// Larger than any display a driver makes; guards the float-to-int step.
constexpr double kMaxDisplaySide = 65535;

std::string currentErrorText() {
    return errorText(std::current_exception()).toStdString();
}

// One output of the child, decoded as UTF-8 a chunk at a time: a character cut between two
// chunks goes whole with the later one; bytes that are no UTF-8 read as U+FFFD.
class Utf8Chunks {
  public:
    // The text of `chunk`. `last`: nothing follows, so a character left cut is one U+FFFD.
    std::string take(const QByteArray& chunk, bool last = false) {
        QByteArray bytes = held_ + chunk;
        const auto cut = static_cast<qsizetype>(
            jsonio::utf8_cut_at_end({bytes.constData(), static_cast<std::size_t>(bytes.size())}));
        held_ = last ? QByteArray() : bytes.right(cut);
        bytes.chop(cut);
        std::string text = QString::fromUtf8(bytes).toStdString();
        if (last && cut > 0) text += "\xEF\xBF\xBD";
        return text;
    }
    bool holding() const { return !held_.isEmpty(); }

  private:
    QByteArray held_;
};

// The child's two outputs.
struct ChildOutput {
    Utf8Chunks out, err;
};

std::string assetsText(const std::vector<ImmersiveAsset>& assets) {
    std::string text = "[";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        if (i) text += ", ";
        text += "ImmersiveAsset(name: " + assets[i].name + ", path: " + assets[i].path + ")";
    }
    return text + "]";
}

VirtualDisplayConfig displayConfig(std::uint32_t width, std::uint32_t height, std::uint32_t refreshRate,
                                   std::string name) {
    return VirtualDisplayConfig{
        width,       height,         kVirtualDisplayDriverParameter, kVirtualDisplayDriverFlag,
        refreshRate, std::move(name)};
}

// A size from a message: whole pixels, toward zero; nothing that is not a usable display side.
std::optional<std::uint32_t> displaySide(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    double whole = std::trunc(value);
    if (whole < 1 || whole > kMaxDisplaySide) return std::nullopt;
    return static_cast<std::uint32_t>(whole);
}

QCoro::Task<> addDisplayShown(ArSpaceDisplays& displays, VirtualDisplayConfig config) {
    co_await displays.addVirtualDisplay(std::move(config), true, true);
}

}  // namespace

RenderingWindowProperties copyWith(const RenderingWindowProperties& properties, std::optional<bool> enabled,
                                   std::optional<Fps> captureFps,
                                   std::optional<Resolution> captureResolution) {
    RenderingWindowProperties copy = properties;
    if (enabled) copy.enabled = *enabled;
    if (captureFps) copy.capture_fps = *captureFps;
    if (captureResolution) copy.capture_resolution = *captureResolution;
    return copy;
}

RenderingWindow copyWith(const RenderingWindow& window, const RenderingWindowProperties& properties) {
    RenderingWindow copy = window;
    copy.properties = properties;
    return copy;
}

std::pair<int, int> rowsColumns(DisplayFixedSetupType layout) {
    switch (layout) {
        case DisplayFixedSetupType::ultrawide219:
        case DisplayFixedSetupType::single: return {1, 1};
        case DisplayFixedSetupType::g1x2: return {1, 2};
        case DisplayFixedSetupType::g1x3: return {1, 3};
        case DisplayFixedSetupType::g2x1: return {2, 1};
        case DisplayFixedSetupType::g2x2: return {2, 2};
        case DisplayFixedSetupType::g2x3: return {2, 3};
        case DisplayFixedSetupType::g3x2: return {3, 2};
        case DisplayFixedSetupType::g3x1: return {3, 1};
        case DisplayFixedSetupType::g3x3: return {3, 3};
    }
    return {1, 1};
}

ArSpaceService::ArSpaceService() {
    watches_.push_back(arSpaceConnected_.subscribe([this](bool) { emit arSpaceConnectedChanged(); }));
    watches_.push_back(arSpaceConnecting_.subscribe([this](bool) { emit arSpaceConnectingChanged(); }));
    watches_.push_back(isCalibrating_.subscribe([this](bool) { emit isCalibratingChanged(); }));
}
ArSpaceService::~ArSpaceService() = default;

ArSpaceDevices& ArSpaceService::devices() const {
    if (!devices_) devices_ = registryArSpaceDevices();
    return *devices_;
}

ArSpaceDisplays& ArSpaceService::displays() const {
    if (!displays_) displays_ = registryArSpaceDisplays();
    return *displays_;
}

void ArSpaceService::setConnected(bool value) {
    arSpaceConnected_.set(value);
}
void ArSpaceService::setConnecting(bool value) {
    arSpaceConnecting_.set(value);
}
void ArSpaceService::setCalibrating(bool value) {
    isCalibrating_.set(value);
}

std::optional<std::int64_t> ArSpaceService::processId() const {
    if (!process_) return std::nullopt;
    const QVariant pid = process_->property("rendererPid");
    if (!pid.isValid()) return std::nullopt;  // still starting
    return pid.toLongLong();
}

// --- the socket link

QCoro::Task<ArSpaceService*> ArSpaceService::init() {
    serverService_ = co_await SocketService::newInstance();
    detach(startIpcServer());
    refreshImmersiveAssets();
    // Stored whenever the list changes, and once now.
    watches_.push_back(immersiveAssets.subscribe([this](const auto&) { storeImmersiveAssets(); }));
    storeImmersiveAssets();
    co_return this;
}

QCoro::Task<> ArSpaceService::startIpcServer() {
    QPointer<ArSpaceService> self(this);
    // Subscribed first, so the first connection is not missed.
    clientMessages_ = serverService_->clientMessages();
    clientMessages_->listen(
        [self](const ClientMessage& message) {
            if (self) self->dispatch(message);
        },
        [](std::exception_ptr error) { logError("ArSocket: Error: " + errorText(error).toStdString()); },
        [] { logInfo("ArSocket: Done"); });
    co_await QCoro::sleepFor(1s);
    if (!self) co_return;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            co_await self->serverService_->startServer();
            logInfo("ArSocket: Server started");
            co_return;
        } catch (...) {
            logError("ArSocket: Error: " + currentErrorText());
        }
        if (!self) co_return;
    }
    UI::instance().presentErrorDialog("Failed to start socket, please restart the app");
}

void ArSpaceService::dispatch(const ClientMessage& message) {
    if (message.kind == ClientMessage::Kind::Connected) {
        setConnecting(false);
        setConnected(true);
    } else if (message.kind == ClientMessage::Kind::Disconnected) {
        setConnected(false);
        setConnecting(false);
    } else {
        handleArSpaceMessage(message);
    }
}

void ArSpaceService::handleArSpaceMessage(const ClientMessage& message) {
    logInfo("ArSocket: ClientMessage: " + bridge_text(message));
    QPointer<ArSpaceService> self(this);
    clientMessageStream.publish(message);
    if (!self) return;
    switch (message.kind) {
        case ClientMessage::Kind::CalibrationComplete:
            setCalibrating(false);
            UI::instance().presentSuccess("Calibration completed");
            break;
        case ClientMessage::Kind::CalibrationStarted: setCalibrating(true); break;
        case ClientMessage::Kind::BringAppToCurrentDisplay:
            logDebug("Moving app to current display");
            detach(moveWindowToCurrentCursorPosition());
            break;
        case ClientMessage::Kind::CopyDisplay: {
            auto config = toVirtualDisplayConfig(
                message.window, displays().generateUniqueNameForVirtualDisplay(message.window.friendly_name));
            detach(guarded(addDisplayShown(displays(), std::move(config))));
            break;
        }
        case ClientMessage::Kind::RemoveDisplay:
            detach(displays().removeVirtualDisplayByMonitor(message.window));
            break;
        case ClientMessage::Kind::RemoveAllDisplays: detach(displays().removeAll()); break;
        case ClientMessage::Kind::AddDisplay: {
            auto width = displaySide(message.width);
            auto height = displaySide(message.height);
            if (!width || !height) {
                logError("AddDisplay refused: " + number_text(message.width) + "x" +
                         number_text(message.height) + " is not a display size");
                return;
            }
            auto config =
                displayConfig(*width, *height, kDefaultRefreshRate,
                              displays().generateUniqueNameForVirtualDisplay(kVirtualDesktopBaseName));
            detach(guarded(addDisplayShown(displays(), std::move(config))));
            break;
        }
        case ClientMessage::Kind::Ping:
        case ClientMessage::Kind::Pong:
        case ClientMessage::Kind::Connected:
        case ClientMessage::Kind::Disconnected: break;
    }
}

QCoro::Task<> ArSpaceService::sendMessageToArSpace(ServerMessage message) {
    try {
        if (!serverService_) throw std::logic_error("the socket service does not exist yet");
        co_await serverService_->sendEvent(message);
    } catch (...) {
        logError("SendServerMessageError: " + currentErrorText());
    }
}

// --- the process

QCoro::Task<> ArSpaceService::startFreeSetupArSpace(std::optional<std::vector<RenderingWindow>> monitors,
                                                    std::optional<std::pair<int, int>> fixedRowColumn,
                                                    std::optional<std::string> arSpaceDisplaySetup) {
    try {
        auto display = devices().selectedDisplay();
        auto device = devices().selectedDevice();
        if (!display) throw AppException("Please add a desktop first");
        if (devices().arSpaceRenderingWindows().empty()) throw AppException("Please add a desktop first");
        if (!device) throw AppException("Please connect an AR device");
        std::vector<RenderingWindow> shown;
        if (!monitors) {
            auto eligible = devices().arSpaceRenderingWindows();
            bool anyEnabled = std::any_of(eligible.begin(), eligible.end(),
                                          [](const auto& w) { return w.properties.enabled; });
            if (!anyEnabled) {
                logInfo("Enabling all monitors");
                auto all = devices().monitors();
                for (auto& m : all)
                    if (m.id != display->id) m = copyWith(m, copyWith(m.properties, true));
                devices().setMonitors(std::move(all));
            }
            shown = devices().arSpaceRenderingWindows();
        }
        refreshImmersiveAssets();
        CliArgs args;
        args.monitor = display;
        args.ar_device = device->deviceType;
        if (fixedRowColumn) args.fixed_row_column = std::pair<std::int32_t, std::int32_t>(*fixedRowColumn);
        args.initial_rendering_monitors = monitors ? std::move(*monitors) : std::move(shown);
        args.ar_space_display_setup = std::move(arSpaceDisplaySetup);
        args.immersive_assets = immersiveAssets.value();
        co_await startArSpaceCore(std::move(args));
    } catch (...) {
        QString text = errorText(std::current_exception());
        logError("Error starting ArSpace: " + text.toStdString());
        UI::instance().presentError(text);
    }
}

QCoro::Task<> ArSpaceService::startArSpaceCore(CliArgs args) {
    setConnecting(true);
    try {
        std::optional<std::string> json = co_await cli_args::stringify(args);
        if (!json) {
            logError("Failed to stringify cli args");
            setConnecting(false);
            co_return;
        }
        // Only now that the new arguments are good does a running renderer go.
        stopArSpaceProcessIfRunning();
        co_await startArSpaceProcess(std::move(*json));
    } catch (...) {
        UI::instance().presentError("ArSpaceError: " + errorText(std::current_exception()));
        setConnecting(false);
    }
}

QStringList ArSpaceService::getArSpaceCommand(const std::string& json) const {
    auto& storage = service<StorageService>();
    return {"--json",           QString::fromStdString(json),
            "--use-vulkan",     storage.useVulkanBackendOnWindows() ? "true" : "false",
            "--gpu-preference", storage.useLowPowerGpu() ? "low" : "high"};
}

QCoro::Task<bool> ArSpaceService::ensureExecutable(QString path) {
    if (QFileInfo(path).isFile()) co_return true;
    UI::instance().presentError("File does not exist: " + path);
    co_return false;
}

QCoro::Task<> ArSpaceService::startArSpaceProcess(std::string json) {
    const QString path = service<FileService>().arSpaceBinary();
    if (!co_await ensureExecutable(path)) {
        setConnecting(false);
        co_return;
    }
    const QStringList args = getArSpaceCommand(json);
    logDebug("Starting ArSpace with [" + args.join(", ").toStdString() + "]");

    // No shell; the app's working folder and environment; both outputs piped here.
    auto* process = new QProcess(this);
    process->setProgram(path);
    process->setArguments(args);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Each output logged one entry per chunk as it arrives.
    auto output = std::make_shared<ChildOutput>();
    connect(process, &QProcess::readyReadStandardOutput, this,
            [process, output] { logInfo("Stdout " + output->out.take(process->readAllStandardOutput())); });
    connect(process, &QProcess::readyReadStandardError, this,
            [process, output] { logInfo("Stderr: " + output->err.take(process->readAllStandardError())); });
    // What is left of both, before the end is reported (slots run in the order connected).
    connect(process, &QProcess::finished, this, [process, output] {
        QByteArray out = process->readAllStandardOutput();
        if (!out.isEmpty() || output->out.holding()) logInfo("Stdout " + output->out.take(out, true));
        QByteArray err = process->readAllStandardError();
        if (!err.isEmpty() || output->err.holding()) logInfo("Stderr: " + output->err.take(err, true));
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        // Ended by a signal: the signal's number, negated.
        const int code = status == QProcess::CrashExit ? -exitCode : exitCode;
        const qint64 pid = process->property("rendererPid").toLongLong();
        logInfo("ArSpaceExitCode: " + std::to_string(code));
        // The stored id is this child's only while no newer one replaced it.
        auto& storage = service<StorageService>();
        if (storage.rendererProcessId() == pid) storage.setRendererProcessId(std::nullopt);
        setConnected(false);
        setConnecting(false);
        setCalibrating(false);
        if (process != process_) process->deleteLater();
        emit arSpaceProcessEnded(pid, code);
    });

    // Started, or failed to start: whichever the process reports first.
    Async<bool> outcome;
    auto onStarted = connect(process, &QProcess::started, this, [outcome] { outcome.set_value(true); });
    auto onError = connect(process, &QProcess::errorOccurred, this, [outcome](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) outcome.set_value(false);
    });
    QPointer<QProcess> started(process);
    // Held from now on, so that a stop while it starts ends it too.
    process_ = process;
    process->start(QIODevice::ReadOnly);
    if (process->state() == QProcess::NotRunning) outcome.set_value(false);
    const bool running = co_await outcome;
    if (!started) co_return;
    disconnect(onStarted);
    disconnect(onError);
    if (!running) {
        if (process_ == process) process_ = nullptr;
        const std::string why = process->errorString().toStdString();
        process->deleteLater();
        throw std::runtime_error("ProcessException: " + why + ", command: " + path.toStdString());
    }
    if (process_ != process) {
        // Stopped (or replaced) before it had a process id to end: ended now; its end report
        // clears the flags and frees it.
        process->kill();
        co_return;
    }
    handleArSpaceProcess(process);
}

void ArSpaceService::handleArSpaceProcess(QProcess* process) {
    const qint64 pid = process->processId();
    process->setProperty("rendererPid", pid);
    service<StorageService>().setRendererProcessId(pid);
    logInfo("ArSpaceProcess id: " + std::to_string(pid));
}

void ArSpaceService::launchFreeSetup() {
    detach(startFreeSetupArSpace());
}

void ArSpaceService::stopArSpaceProcessIfRunning() {
    auto& storage = service<StorageService>();
    if (storage.rendererProcessId()) storage.setRendererProcessId(std::nullopt);
    QProcess* process = process_;
    process_ = nullptr;
    if (!process) return;
    // Only the child held in memory: its end report still clears the flags and frees it.
    if (process->state() != QProcess::NotRunning)
        process->kill();
    else
        process->deleteLater();
}

QCoro::Task<> ArSpaceService::stopArSpaceThroughExit(std::chrono::milliseconds grace) {
    QPointer<QProcess> process = process_;
    if (process && process->state() != QProcess::NotRunning && connectedNow()) {
        co_await sendMessageToArSpace(
            nuvik_native::ServerMessage::of(nuvik_native::ServerMessage::Kind::Exit));
        if (process && process->state() != QProcess::NotRunning)
            co_await qCoro(process.data()).waitForFinished(grace);
    }
    stopArSpaceProcessIfRunning();
}

// --- immersive environments

void ArSpaceService::refreshImmersiveAssets() {
    auto& storage = service<StorageService>();
    std::vector<ImmersiveAsset> stored;
    try {
        stored = storage.immersiveAssets();
    } catch (...) {
        // A stored value of the wrong kind must not keep the app from starting, every time.
        logError("Failed to read immersive assets: " + currentErrorText());
    }
    std::vector<ImmersiveAsset> kept;
    for (auto& asset : stored)
        if (QFileInfo(QString::fromStdString(asset.path)).isFile()) kept.push_back(std::move(asset));
    storage.setImmersiveAssets(kept);
    immersiveAssets.set(std::move(kept));
}

void ArSpaceService::storeImmersiveAssets() {
    logDebug("Setting immersive assets: " + assetsText(immersiveAssets.value()));
    try {
        service<StorageService>().setImmersiveAssets(immersiveAssets.value());
    } catch (...) {
        logError("Failed to store immersive assets: " + currentErrorText());
    }
}

// --- layouts that need their monitors first

std::vector<RenderingWindow> ArSpaceService::getAvailableVirtualDisplaysOfSameSize(
    std::int64_t width, std::int64_t height) const {
    std::vector<RenderingWindow> same;
    for (const auto& w : devices().arSpaceRenderingWindows())
        if (w.width == width && w.height == height) same.push_back(w);
    return same;
}

void ArSpaceService::enableOnly(const std::vector<RenderingWindow>& chosen) {
    auto all = devices().monitors();
    for (auto& m : all) {
        bool on = std::any_of(chosen.begin(), chosen.end(), [&](const auto& c) { return c.id == m.id; });
        m = copyWith(m, copyWith(m.properties, on));
    }
    devices().setMonitors(std::move(all));
}

QCoro::Task<> ArSpaceService::startFixedSetupArSpace(DisplayFixedSetupType layout, std::pair<int, int> size) {
    try {
        if (layout == DisplayFixedSetupType::ultrawide219) size = {kUltrawideWidth, kUltrawideHeight};
        if (size.first < 1 || size.second < 1) throw AppException("Invalid display size");
        const auto [rows, columns] = rowsColumns(layout);
        auto windows = co_await createRequiredDisplays(
            static_cast<std::uint32_t>(size.first), static_cast<std::uint32_t>(size.second), rows * columns);
        if (!windows) co_return;
        co_await startFreeSetupArSpace(std::move(*windows), std::pair<int, int>(rows, columns));
    } catch (...) {
        QString text = errorText(std::current_exception());
        logError("Error starting fixed setup ArSpace, try again or try different display resolution \n" +
                 text.toStdString());
        UI::instance().presentError(text);
    }
}

QCoro::Task<std::optional<std::vector<RenderingWindow>>> ArSpaceService::createRequiredDisplays(
    std::uint32_t width, std::uint32_t height, int count) {
    auto available = getAvailableVirtualDisplaysOfSameSize(width, height);
    const int missing = count - static_cast<int>(available.size());
    logDebug("Available displays: " + std::to_string(available.size()) +
             " Required displays: " + std::to_string(missing));
    if (missing > 0) {
        QPointer<ArSpaceService> self(this);
        DialogController overlay = UI::instance().showProgressIndicator();
        std::exception_ptr failure;
        try {
            for (int i = 0; i < missing; ++i) {
                auto name = displays().generateUniqueNameForVirtualDisplay(kVirtualDesktopBaseName);
                co_await addDisplayWithRetry(
                    displayConfig(width, height, kDefaultRefreshRate, std::move(name)));
                // The monitor list's change listener runs meanwhile.
                co_await QCoro::sleepFor(500ms);
                if (!self) co_return std::nullopt;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        overlay.close();
        if (failure) {
            UI::instance().presentError("Failed to add display: " + errorText(failure));
            co_return std::nullopt;
        }
    }
    available = getAvailableVirtualDisplaysOfSameSize(width, height);
    if (static_cast<int>(available.size()) < count)
        throw AppException("Failed to add required displays " + std::to_string(count) + ", found " +
                           std::to_string(available.size()));
    available.resize(static_cast<std::size_t>(std::max(count, 0)));
    enableOnly(available);
    co_return available;
}

QCoro::Task<> ArSpaceService::startWithDisplayCount(SavedSetup setup) {
    try {
        auto windows = co_await createRequiredDisplaysFromRenderingWindows(setup.second);
        if (!windows) co_return;
        co_await startFreeSetupArSpace(std::move(*windows), std::nullopt, setup.first);
    } catch (...) {
        QString text = errorText(std::current_exception());
        logError("Error starting saved setup ArSpace: " + text.toStdString());
        UI::instance().presentError(text);
    }
}

QCoro::Task<std::optional<std::vector<RenderingWindow>>>
ArSpaceService::createRequiredDisplaysFromRenderingWindows(std::vector<RenderingWindow> saved) {
    const auto glasses = devices().selectedDisplay();
    std::vector<RenderingWindow> pool;
    for (const auto& m : devices().monitors()) {
        if (m.window_type.kind != RenderingWindowType::Kind::Display) continue;
        if (glasses && glasses->id == m.id) continue;
        pool.push_back(m);
    }
    std::vector<RenderingWindow> result;
    QPointer<ArSpaceService> self(this);
    DialogController overlay = UI::instance().showProgressIndicator();
    std::exception_ptr failure;
    try {
        for (const auto& s : saved) {
            auto same = std::find_if(pool.begin(), pool.end(), [&](const auto& m) {
                return m.width == s.width && m.height == s.height;
            });
            if (same != pool.end()) {
                result.push_back(*same);
                pool.erase(same);
                continue;
            }
            logDebug("Adding display for " + std::to_string(s.width) + "x" + std::to_string(s.height));
            auto name = displays().generateUniqueNameForVirtualDisplay(kVirtualDesktopBaseName);
            auto added = co_await addDisplayWithRetry(
                displayConfig(s.width, s.height, kDefaultRefreshRate, std::move(name)), true);
            result.push_back(*added);
            co_await QCoro::sleepFor(500ms);
            if (!self) co_return std::nullopt;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    overlay.close();
    if (failure) {
        UI::instance().presentError("Failed to add display: " + errorText(failure));
        co_return std::nullopt;
    }
    if (result.size() > saved.size()) result.resize(saved.size());
    enableOnly(result);
    co_return result;
}

QCoro::Task<std::optional<RenderingWindow>> ArSpaceService::addDisplayWithRetry(
    VirtualDisplayConfig config, bool mustReturnRenderingWindow) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        try {
            logDebug("Adding display: " + config.name + ", attempt: " + std::to_string(attempt));
            auto window = co_await displays().addVirtualDisplay(config, false, false);
            logDebug("Added display: " + (window ? std::to_string(window->id) : std::string("null")));
            if (!mustReturnRenderingWindow || window) co_return window;
        } catch (...) {
            // The next attempt follows.
        }
    }
    throw AppException("Failed to add display");
}

}  // namespace nvx
