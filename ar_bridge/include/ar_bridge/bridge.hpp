#pragma once
// The glasses bridge: one detached worker thread opens the glasses, fuses their events into a
// head orientation and obeys calibration commands. The scene holds `ArBridge`, the sending end
// of the command queue (5 commands) and the receiving end of the event queue (64 events).
// Either queue closes when its other side goes, so neither thread outlives the other's use.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "ar_bridge/fusion_data.hpp"
#include "ar_bridge/fusion_event.hpp"
#include "base/channel.hpp"
#include "base/result.hpp"
#include "records/ar_device_type.hpp"

namespace optra {
class HidContext;
}

namespace ar_bridge {

inline constexpr std::string_view kBridgeTarget = "ar_bridge";
inline constexpr std::size_t kEventCapacity = 64;
inline constexpr std::size_t kCommandCapacity = 5;

// What the worker reaches outside itself; the defaults are the real ones.
struct WorkerSeams {
    optra::HidContext* hid = nullptr;  // null: the process-wide HID context
    WallClock clock = system_wall_clock_ms;
};

class ArBridge {
  public:
    // Starts the worker (detached) with `kind` and the storage folder as its data folder.
    static ArBridge create(std::optional<records::ArDeviceType> kind, std::filesystem::path data_folder,
                           WorkerSeams seams = {});

    // Both ends of a bridge whose other ends the caller keeps: a scripted worker for tests of
    // the scene side.
    static ArBridge from_channels(base::Sender<FusionCommand> commands, base::Receiver<FusionEvent> events) {
        return ArBridge(std::move(commands), std::move(events));
    }

    // Waits while 5 commands are queued; once the worker has ended the command is dropped and
    // an error record is logged.
    void send_command(FusionCommand command);

    // Never waits: Full while 5 commands are queued (the worker may itself be waiting for the
    // scene to take events, so an engine thread keeps the command for its next step instead);
    // Disconnected, with the same error record as send_command, once the worker has ended.
    base::Result<void, base::SendError> try_send_command(FusionCommand command);

    // Never waits: an event, or Empty, or Disconnected once the worker has ended and every
    // event has been taken.
    base::Result<FusionEvent, base::RecvError> try_receive() { return events_.try_recv(); }

    base::Sender<FusionCommand>& commands() { return commands_; }
    base::Receiver<FusionEvent>& events() { return events_; }

  private:
    ArBridge(base::Sender<FusionCommand> commands, base::Receiver<FusionEvent> events)
        : commands_(std::move(commands)), events_(std::move(events)) {}

    base::Sender<FusionCommand> commands_;
    base::Receiver<FusionEvent> events_;
};

// The worker thread's body. Returns when the glasses cannot be opened, on a read error, on
// `Shutdown`, or when its calibration file cannot be set up; no exception leaves it. The
// command receiver is closed before the last event sender goes, so a scene that sees the event
// queue disconnected knows that commands fail from then on.
void run_fusion_worker(const std::optional<records::ArDeviceType>& kind, base::Sender<FusionEvent> events,
                       base::Receiver<FusionCommand> commands, const std::filesystem::path& data_folder,
                       WorkerSeams seams = {});

}  // namespace ar_bridge
