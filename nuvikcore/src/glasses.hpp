#pragma once
// The connected glasses as the drivers recognise them in the HID list, and a watcher that
// reports the whole list again whenever it changes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "host.hpp"
#include "optra/hid.hpp"
#include "records/bridge.hpp"

namespace nuvikcore {

inline constexpr std::string_view kGlassesTarget = "nuvikcore::glasses";

// One entry per pair of glasses (a pair has several HID interfaces), in the list's order.
std::vector<records::ArDevice> devices_from_hid(const std::vector<optra::HidDeviceInfo>& infos);

using HidEnumerator = std::function<base::Result<std::vector<optra::HidDeviceInfo>, std::string>()>;
// A fresh enumeration through hidapi each time (the drivers' shared context keeps its first list).
HidEnumerator hidapi_enumerator();

class GlassesService final : public Object {
  public:
    explicit GlassesService(HidEnumerator enumerate = hidapi_enumerator(),
                            std::chrono::milliseconds interval = std::chrono::milliseconds(1000))
        : Object(OpaqueType::GlassesService), enumerate_(std::move(enumerate)), interval_(interval) {}
    ~GlassesService() override { stop(); }

    base::Result<std::vector<records::ArDevice>, std::string> connected_devices();
    // Starts watching (once); each changed list goes to the sink as one item.
    void set_listener(std::int64_t port);
    void stop() override;

  private:
    void watch();

    HidEnumerator enumerate_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Sink> sink_;
    std::thread thread_;
    bool stopping_ = false;
};

}  // namespace nuvikcore
