#include "ar_bridge_service.hpp"

#include <chrono>
#include <type_traits>
#include <variant>

#include "base/log.hpp"
#include "common_qov/storage_manager.hpp"
#include "nuvikcore/replies.hpp"
#include "records/bridge.hpp"

namespace nuvikcore {

namespace {

constexpr std::size_t kMaxPendingItems = 256;
constexpr auto kPumpWait = std::chrono::milliseconds(50);

}  // namespace

struct ArBridgeService::Running {
    explicit Running(ar_bridge::ArBridge b) : bridge(std::move(b)) {}
    ar_bridge::ArBridge bridge;  // commands sent under the service's lock, events read by the pump
    std::atomic<bool> abandon{false};
    std::atomic<bool> ended{false};  // the worker is gone and every event was delivered
    std::thread pump;
};

ArBridgeService::ArBridgeService(BridgeFactory factory)
    : Object(OpaqueType::ArBridgeService), factory_(std::move(factory)) {
    if (!factory_)
        factory_ = [](const ::records::ArDeviceType& kind) {
            return ar_bridge::ArBridge::create(kind, common_qov::path_from_utf8(common_qov::storage_dir()));
        };
}

void ArBridgeService::set_sink(std::int64_t port) {
    std::lock_guard lock(mutex_);
    sink_.emplace(port);
    while (!pending_.empty() && sink_->post(pending_.front())) pending_.pop_front();
    pending_.clear();
}

void ArBridgeService::start_driver(const ::records::ArDeviceType& kind) {
    end_running();
    auto running = std::make_shared<Running>(factory_(kind));
    std::lock_guard lock(mutex_);
    running_ = running;
    running->pump = std::thread([this, running] { pump(running); });
}

void ArBridgeService::pump(const std::shared_ptr<Running>& running) {
    auto& events = running->bridge.events();
    while (!running->abandon) {
        auto event = events.recv_timeout(kPumpWait);
        if (event) {
            deliver(*event);
        } else if (event.error() == base::RecvError::Disconnected) {
            break;
        }
    }
    running->ended = true;
}

namespace {

// The renderer's event as the bridge carries it: the same alternatives in the same order.
records::FusionEvent on_the_bridge(const ar_bridge::FusionEvent& event) {
    namespace f = records::fusion;
    return std::visit(
        [](const auto& e) -> records::FusionEvent {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ar_bridge::CalibrationProgress>)
                return {f::CalibrationProgress{e.progress}};
            else if constexpr (std::is_same_v<E, ar_bridge::CalibrationStarted>)
                return {f::CalibrationStarted{e.started}};
            else if constexpr (std::is_same_v<E, ar_bridge::Calibrated>)
                return {f::Calibrated{e.calibrated}};
            else if constexpr (std::is_same_v<E, ar_bridge::GlassConnected>)
                return {f::GlassConnected{e.model_name}};
            else if constexpr (std::is_same_v<E, ar_bridge::GlassDisconnected>)
                return {f::GlassDisconnected{e.model_name}};
            else if constexpr (std::is_same_v<E, ar_bridge::UpdateImu>)
                return {f::UpdateImu{{{e.orientation.x, e.orientation.y, e.orientation.z, e.orientation.w}}}};
            else if constexpr (std::is_same_v<E, ar_bridge::Error>)
                return {f::Error{e.message}};
            else
                static_assert(!sizeof(E), "every event of the glasses' worker has its place on the bridge");
        },
        event);
}

}  // namespace

void ArBridgeService::deliver(const ar_bridge::FusionEvent& event) {
    Bytes item;
    try {
        auto native = on_the_bridge(event);
        item = success_reply([&](records::wire::Writer& w) { records::codec::write(w, native); });
    } catch (const std::exception& error) {
        base::log::error(kArBridgeTarget, "skipped an event that cannot cross the bridge: {}", error.what());
        return;
    }
    std::lock_guard lock(mutex_);
    if (sink_) {
        sink_->post(item);
    } else if (pending_.size() < kMaxPendingItems) {
        pending_.push_back(std::move(item));
    }
}

void ArBridgeService::stop_driver() {
    (void)ask_to_end();
}

bool ArBridgeService::ask_to_end() {
    // Full only while five commands wait; the worker takes one per turn, so this is short. The
    // lock is let go between tries: the worker may be waiting for the pump to take events.
    for (int attempt = 0; attempt < 100; ++attempt) {
        {
            std::lock_guard lock(mutex_);
            if (!running_ || running_->ended) return true;
            auto sent = running_->bridge.try_send_command(ar_bridge::FusionCommand::Shutdown);
            if (sent || sent.error() != base::SendError::Full) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    base::log::error(kArBridgeTarget, "the glasses driver did not take the shutdown command");
    return false;
}

base::Result<void, std::string> ArBridgeService::command(ar_bridge::FusionCommand command) {
    std::lock_guard lock(mutex_);
    if (!running_) return base::make_unexpected(std::string("the glasses driver is not running"));
    auto sent = running_->bridge.try_send_command(command);
    if (sent) return {};
    if (sent.error() == base::SendError::Full)
        return base::make_unexpected(std::string("the glasses driver is busy, try again"));
    return base::make_unexpected(std::string("the glasses driver has stopped"));
}

void ArBridgeService::end_running() {
    bool asked = ask_to_end();
    std::shared_ptr<Running> running;
    {
        std::lock_guard lock(mutex_);
        running = std::move(running_);
    }
    if (running && !asked) running->abandon = true;
    // The worker ends within one read time-out of the glasses; its last events are delivered.
    if (running && running->pump.joinable()) running->pump.join();
}

void ArBridgeService::stop() {
    std::shared_ptr<Running> running;
    {
        std::lock_guard lock(mutex_);
        running = std::move(running_);
    }
    if (!running) return;
    if (!running->ended) (void)running->bridge.try_send_command(ar_bridge::FusionCommand::Shutdown);
    running->abandon = true;
    if (running->pump.joinable()) running->pump.join();
}

}  // namespace nuvikcore
