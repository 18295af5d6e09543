#pragma once
// The capture-target picker: the user chooses one window for the renderer to capture. It runs on
// a thread of its own, so the library's other calls are answered while the user chooses.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "host.hpp"
#include "records/bridge.hpp"

namespace nuvikcore {

inline constexpr std::string_view kPickerTarget = "nuvikcore::picker";

class TargetPicker {
  public:
    using Done = std::function<void(std::optional<records::Target>)>;
    virtual ~TargetPicker() = default;
    // False when this platform has no picker.
    virtual bool supported() const = 0;
    // Starts one pick; `done` gets the chosen window or none (cancelled, nothing to pick), once,
    // on the picker's thread. False, and `done` is not called, when a pick is already open.
    virtual bool start(Done done) = 0;
    // Ends an open pick (it answers none) and waits for its thread.
    virtual void stop() = 0;
};

std::unique_ptr<TargetPicker> platform_target_picker();

// The VidraService handle of the app: the picker and the targets picked through it.
class VidraService final : public Object {
  public:
    explicit VidraService(std::unique_ptr<TargetPicker> picker = platform_target_picker())
        : Object(OpaqueType::VidraService), picker_(std::move(picker)) {}
    ~VidraService() override { VidraService::stop(); }

    // Answers the pick on `port` once the user has chosen.
    void show_picker(std::int64_t port);
    // The target is let go of; an id that was never picked is nothing to let go of.
    void dispose(std::uint32_t id);
    void stop() override { picker_->stop(); }

  private:
    std::unique_ptr<TargetPicker> picker_;
    std::mutex mutex_;
    std::set<std::uint32_t> picked_;
};

}  // namespace nuvikcore
