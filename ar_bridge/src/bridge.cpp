#include "ar_bridge/bridge.hpp"

#include <exception>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/fatal.hpp"
#include "base/log.hpp"
#include "base/out.hpp"
#include "optra/hid.hpp"

namespace ar_bridge {

namespace {

optra::DriverResult<optra::GlassesDevicePtr> open_kind(const records::ArDeviceType& kind,
                                                       optra::HidContext* hid) {
    return hid ? optra::open_glasses(kind, *hid) : optra::open_glasses(kind);
}

optra::DriverResult<optra::GlassesDevicePtr> open_any(optra::HidContext* hid) {
    return hid ? optra::open_any_glasses(*hid) : optra::open_any_glasses();
}

// Runs until the worker ends; the channels' ends are the caller's, closed in its order.
void fusion_worker_body(const std::optional<records::ArDeviceType>& kind, base::Sender<FusionEvent>& events,
                        base::Receiver<FusionCommand>& commands, const std::filesystem::path& data_folder,
                        WorkerSeams& seams) {
    base::out::line("Starting ar_bridge");

    auto opened = kind ? open_kind(*kind, seams.hid) : open_any(seams.hid);
    if (!opened && kind) opened = open_any(seams.hid);
    if (!opened) {
        (void)events.send(Error{"GlassesError: " + opened.error().display()});
        return;
    }
    optra::GlassesDevicePtr glasses = std::move(*opened);
    const std::string model(glasses->model_name());
    const std::optional<float> pitch = glasses->pitch_adjustment();

    auto created = FusionData::create(model, pitch, events, data_folder, std::move(seams.clock));
    if (!created) {
        base::log::error(kBridgeTarget, "failed to initialize persistent data: {}", created.error().debug());
        return;
    }
    FusionData fusion = std::move(*created);

    if (!events.send(GlassConnected{model}))
        base::log::error(kBridgeTarget, "Error sending GlassConnected event: {}", kSendErrorText);
    if (!events.send(Calibrated{fusion.is_calibrated()}))
        base::log::error(kBridgeTarget, "Error sending Calibrated event: {}", kSendErrorText);

    for (;;) {
        // Every waiting command is handled before the next read.
        if (auto command = commands.try_recv()) {
            switch (*command) {
                case FusionCommand::StartCalibration: fusion.start_calibration(); break;
                case FusionCommand::StopCalibration: fusion.stop_calibration(); break;
                case FusionCommand::ResetCalibration: fusion.reset_calibration(); break;
                case FusionCommand::Shutdown: (void)events.send(GlassDisconnected{model}); return;
            }
            continue;
        }
        // Waits at most for the driver's read time-out.
        auto event = glasses->next_event();
        if (!event) {
            (void)events.send(Error{"ReadError: " + event.error().debug()});
            (void)events.send(GlassDisconnected{model});
            return;
        }
        fusion.handle_event(*event);
    }
}

}  // namespace

void run_fusion_worker(const std::optional<records::ArDeviceType>& kind, base::Sender<FusionEvent> events,
                       base::Receiver<FusionCommand> commands, const std::filesystem::path& data_folder,
                       WorkerSeams seams) {
    try {
        fusion_worker_body(kind, events, commands, data_folder, seams);
    } catch (const std::exception& e) {
        try {
            base::log::error(kBridgeTarget, "glasses worker stopped: {}", e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            base::log::error(kBridgeTarget, "glasses worker stopped by an unknown exception");
        } catch (...) {
        }
    }
    // The fusion state and the glasses are gone already; commands fail from now on, and only
    // then does the last event sender go, so a closed event queue means a closed command queue.
    commands.close();
}

ArBridge ArBridge::create(std::optional<records::ArDeviceType> kind, std::filesystem::path data_folder,
                          WorkerSeams seams) {
    auto [event_tx, event_rx] = base::bounded<FusionEvent>(kEventCapacity);
    auto [command_tx, command_rx] = base::bounded<FusionCommand>(kCommandCapacity);
    try {
        std::thread(run_fusion_worker, std::move(kind), std::move(event_tx), std::move(command_rx),
                    std::move(data_folder), std::move(seams))
            .detach();
    } catch (const std::system_error& e) {
        base::fatal("failed to start the glasses worker thread: {}", e.what());
    }
    return ArBridge(std::move(command_tx), std::move(event_rx));
}

void ArBridge::send_command(FusionCommand command) {
    if (!commands_.send(command))
        base::log::error(kBridgeTarget, "Error sending command: {}", kSendErrorText);
}

base::Result<void, base::SendError> ArBridge::try_send_command(FusionCommand command) {
    auto sent = commands_.try_send(command);
    if (!sent && sent.error() == base::SendError::Disconnected)
        base::log::error(kBridgeTarget, "Error sending command: {}", kSendErrorText);
    return sent;
}

}  // namespace ar_bridge
