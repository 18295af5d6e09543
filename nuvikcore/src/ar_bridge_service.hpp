#pragma once
// Head tracking through the glasses bridge: one bridge worker at a time, its events pumped to
// the app's stream in the order the worker sent them.
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ar_bridge/bridge.hpp"
#include "base/result.hpp"
#include "host.hpp"

namespace nuvikcore {

inline constexpr std::string_view kArBridgeTarget = "nuvikcore::ar_bridge";

class ArBridgeService final : public Object {
  public:
    // Makes the bridge for a kind of glasses; the real one starts the bridge worker with the
    // storage folder as its data folder.
    using BridgeFactory = std::function<ar_bridge::ArBridge(const ::records::ArDeviceType&)>;

    explicit ArBridgeService(BridgeFactory factory = {});
    ~ArBridgeService() override { stop(); }

    void set_sink(std::int64_t port);
    // Stops a running driver, then starts one for `kind`.
    void start_driver(const ::records::ArDeviceType& kind);
    // Asks the worker to end; its last events still reach the stream. Nothing running: done.
    void stop_driver();
    base::Result<void, std::string> command(ar_bridge::FusionCommand command);
    void stop() override;
    // Items held until the stream is opened.
    std::size_t pending_items() {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

  private:
    struct Running;
    void end_running();
    bool ask_to_end();
    void pump(const std::shared_ptr<Running>& running);
    void deliver(const ar_bridge::FusionEvent& event);

    BridgeFactory factory_;
    std::mutex mutex_;  // sink_, pending_, running_
    std::optional<Sink> sink_;
    std::deque<Bytes> pending_;  // items before the stream was opened
    std::shared_ptr<Running> running_;
};

}  // namespace nuvikcore
