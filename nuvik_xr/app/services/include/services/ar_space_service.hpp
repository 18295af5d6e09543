#pragma once
// The owner of the renderer: starts it as a child process with its start-up arguments on the
// command line, logs its output, stops it by ending that child, and talks to it over the
// companion library's local-socket server. Everything runs on the app's one event loop.
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/display_fixed_setup_type.hpp"
#include "nuvik_native/native_lib.hpp"
#include "services/ar_space_control.hpp"
#include "services/observable.hpp"

namespace nvx {

// What the renderer service needs of the device and monitor service.
class ArSpaceDevices {
  public:
    virtual ~ArSpaceDevices() = default;
    // The monitor that is the glasses' display, and the chosen glasses.
    virtual std::optional<nuvik_native::RenderingWindow> selectedDisplay() const = 0;
    virtual std::optional<nuvik_native::ArDevice> selectedDevice() const = 0;
    virtual std::vector<nuvik_native::RenderingWindow> monitors() const = 0;
    virtual void setMonitors(std::vector<nuvik_native::RenderingWindow> monitors) = 0;
    // The monitors other than the glasses' display.
    virtual std::vector<nuvik_native::RenderingWindow> arSpaceRenderingWindows() const = 0;
};

// What it needs of the virtual-display service.
class ArSpaceDisplays {
  public:
    virtual ~ArSpaceDisplays() = default;
    // The new display, or none when it was made but not found; throws when none was made.
    virtual QCoro::Task<std::optional<nuvik_native::RenderingWindow>> addVirtualDisplay(
        nuvik_native::VirtualDisplayConfig config, bool notifyArSpace, bool showError) = 0;
    virtual QCoro::Task<> removeVirtualDisplayByMonitor(nuvik_native::RenderingWindow window) = 0;
    virtual QCoro::Task<> removeAll() = 0;
    // base + " " + the smallest number from 1 that no current monitor's friendly name has.
    virtual std::string generateUniqueNameForVirtualDisplay(const std::string& base) const = 0;
};

// The ones the registry's services give; defined where those services are joined.
std::unique_ptr<ArSpaceDevices> registryArSpaceDevices();
std::unique_ptr<ArSpaceDisplays> registryArSpaceDisplays();

// The copy operations of the start paths.
nuvik_native::RenderingWindowProperties copyWith(
    const nuvik_native::RenderingWindowProperties& properties, std::optional<bool> enabled = std::nullopt,
    std::optional<nuvik_native::Fps> captureFps = std::nullopt,
    std::optional<nuvik_native::Resolution> captureResolution = std::nullopt);
nuvik_native::RenderingWindow copyWith(const nuvik_native::RenderingWindow& window,
                                       const nuvik_native::RenderingWindowProperties& properties);

// The (rows, columns) of a quick-start layout.
std::pair<int, int> rowsColumns(DisplayFixedSetupType layout);

class ArSpaceService : public QObject, public ArSpaceControl {
    Q_OBJECT
    // The launch state and the calibration flag, for the views.
    Q_PROPERTY(bool arSpaceConnected READ connectedNow NOTIFY arSpaceConnectedChanged)
    Q_PROPERTY(bool arSpaceConnecting READ connectingNow NOTIFY arSpaceConnectingChanged)
    Q_PROPERTY(bool isCalibrating READ calibratingNow NOTIFY isCalibratingChanged)

  public:
    using RenderingWindow = nuvik_native::RenderingWindow;
    using SavedSetup = std::pair<std::string, std::vector<RenderingWindow>>;
    static constexpr std::uint32_t kUltrawideWidth = 2560;
    static constexpr std::uint32_t kUltrawideHeight = 1080;

    ArSpaceService();
    ~ArSpaceService() override;

    // Creates the socket service, starts the server in the background and loads the enabled
    // immersive environments; the registry waits for it.
    QCoro::Task<ArSpaceService*> init();

    // The free start; never fails to its caller: every failure ends in a notice.
    QCoro::Task<> startFreeSetupArSpace(std::optional<std::vector<RenderingWindow>> monitors = std::nullopt,
                                        std::optional<std::pair<int, int>> fixedRowColumn = std::nullopt,
                                        std::optional<std::string> arSpaceDisplaySetup = std::nullopt);
    QCoro::Task<> startArSpaceCore(nuvik_native::CliArgs args);
    // Ends the child this service started, if any; never a process it did not start.
    Q_INVOKABLE void stopArSpaceProcessIfRunning() override;
    // Asks the child to end through Exit, so that it closes its files itself, and waits for it
    // at most `grace`; one that is not connected or does not end by then is ended as above.
    QCoro::Task<> stopArSpaceThroughExit(std::chrono::milliseconds grace);
    // The free start for the views, which do not wait for it.
    Q_INVOKABLE void launchFreeSetup();

    // The quick start and the saved-setup start: the monitors a layout needs are made to exist
    // first, then the free start runs with exactly those.
    QCoro::Task<> startFixedSetupArSpace(DisplayFixedSetupType layout, std::pair<int, int> size);
    QCoro::Task<> startWithDisplayCount(SavedSetup setup);
    std::vector<RenderingWindow> getAvailableVirtualDisplaysOfSameSize(std::int64_t width,
                                                                       std::int64_t height) const;

    // Never raises: a failure is logged and the message dropped.
    QCoro::Task<> sendMessageToArSpace(nuvik_native::ServerMessage message) override;

    // The launch state: idle (false, false), starting (connecting), connected.
    const Observable<bool>& arSpaceConnected() const override { return arSpaceConnected_; }
    const Observable<bool>& arSpaceConnecting() const { return arSpaceConnecting_; }
    const Observable<bool>& isCalibrating() const { return isCalibrating_; }
    // The enabled environments, handed to each start. Screens set it; it is stored whenever it
    // changes.
    Observable<std::vector<nuvik_native::ImmersiveAsset>> immersiveAssets;
    // Every message of the renderer, Connected and Disconnected left out.
    Broadcast<nuvik_native::ClientMessage> clientMessageStream;
    bool connectedNow() const { return arSpaceConnected_.value(); }
    bool connectingNow() const { return arSpaceConnecting_.value(); }
    bool calibratingNow() const { return isCalibrating_.value(); }
    // The pid of the child held now (also once it has ended by itself), and whether it runs.
    std::optional<std::int64_t> processId() const;
    bool isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

    // For tests: the services this one reaches (else the registry's, at first use).
    void setDevices(std::unique_ptr<ArSpaceDevices> devices) { devices_ = std::move(devices); }
    void setDisplays(std::unique_ptr<ArSpaceDisplays> displays) { displays_ = std::move(displays); }

  signals:
    void arSpaceConnectedChanged();
    void arSpaceConnectingChanged();
    void isCalibratingChanged();
    // Every child's end, after the flags fell (pid, exit code).
    void arSpaceProcessEnded(qint64 pid, int exitCode);

  private:
    QCoro::Task<> startIpcServer();
    void dispatch(const nuvik_native::ClientMessage& message);
    void handleArSpaceMessage(const nuvik_native::ClientMessage& message);
    QCoro::Task<> startArSpaceProcess(std::string json);
    QStringList getArSpaceCommand(const std::string& json) const;
    QCoro::Task<bool> ensureExecutable(QString path);
    void handleArSpaceProcess(QProcess* process);
    void refreshImmersiveAssets();
    void storeImmersiveAssets();

    QCoro::Task<std::optional<std::vector<RenderingWindow>>> createRequiredDisplays(std::uint32_t width,
                                                                                    std::uint32_t height,
                                                                                    int count);
    QCoro::Task<std::optional<std::vector<RenderingWindow>>> createRequiredDisplaysFromRenderingWindows(
        std::vector<RenderingWindow> saved);
    QCoro::Task<std::optional<RenderingWindow>> addDisplayWithRetry(nuvik_native::VirtualDisplayConfig config,
                                                                    bool mustReturnRenderingWindow = false);
    void enableOnly(const std::vector<RenderingWindow>& chosen);

    // Resolved at first use: the services they reach are registered after this one.
    ArSpaceDevices& devices() const;
    ArSpaceDisplays& displays() const;
    void setConnected(bool value);
    void setConnecting(bool value);
    void setCalibrating(bool value);

    mutable std::unique_ptr<ArSpaceDevices> devices_;
    mutable std::unique_ptr<ArSpaceDisplays> displays_;
    QPointer<QProcess> process_;
    Observable<bool> arSpaceConnected_{false};
    Observable<bool> arSpaceConnecting_{false};
    Observable<bool> isCalibrating_{false};
    std::optional<nuvik_native::SocketService> serverService_;
    std::optional<nuvik_native::NativeStream<nuvik_native::ClientMessage>> clientMessages_;
    // Released before the values they watch.
    std::vector<Subscription> watches_;
};

}  // namespace nvx
