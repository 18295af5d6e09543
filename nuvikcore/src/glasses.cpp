#include "glasses.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/log.hpp"
#include "nuvikcore/replies.hpp"
#include "optra/recognise.hpp"
#include "records/bridge.hpp"

namespace nuvikcore {

std::vector<records::ArDevice> devices_from_hid(const std::vector<optra::HidDeviceInfo>& infos) {
    std::vector<records::ArDevice> devices;
    for (const auto& info : infos) {
        auto recognised = optra::recognise(info.vendor_id, info.product_id, info.product_string);
        if (!recognised) continue;
        // Stable across plugging: the ids and the serial number, not the port's path.
        std::string id = fmt::format("{:04x}:{:04x}", info.vendor_id, info.product_id);
        if (info.serial_number && !info.serial_number->empty()) id += ":" + *info.serial_number;
        if (std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.id == id; })) continue;
        records::ArDevice device;
        device.id = std::move(id);
        device.name = std::string(recognised->model);
        device.brand = std::string(recognised->brand);
        device.vendorId = info.vendor_id;
        device.productId = info.product_id;
        device.deviceType = ::records::ArDeviceType::of(recognised->kind);
        devices.push_back(std::move(device));
    }
    return devices;
}

HidEnumerator hidapi_enumerator() {
    return
        [backend =
             optra::make_hidapi_backend()]() -> base::Result<std::vector<optra::HidDeviceInfo>, std::string> {
            if (auto ok = backend->init(); !ok) return base::make_unexpected(ok.error());
            return backend->enumerate();
        };
}

base::Result<std::vector<records::ArDevice>, std::string> GlassesService::connected_devices() {
    auto infos = enumerate_();
    if (!infos) return base::make_unexpected(infos.error());
    return devices_from_hid(*infos);
}

void GlassesService::set_listener(std::int64_t port) {
    std::lock_guard lock(mutex_);
    sink_.emplace(port);
    if (!thread_.joinable()) {
        stopping_ = false;
        thread_ = std::thread([this] { watch(); });
    }
}

void GlassesService::watch() {
    std::optional<std::vector<records::ArDevice>> last;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        auto devices = connected_devices();
        lock.lock();
        if (!devices) {
            base::log::error(kGlassesTarget, "listing the glasses failed: {}", devices.error());
        } else if (!last) {
            last = std::move(*devices);  // the app asks for the first list itself
        } else if (*devices != *last) {
            last = std::move(*devices);
            try {
                auto item = success_reply([&](records::wire::Writer& w) {
                    w.list(*last, [&](const records::ArDevice& d) { records::codec::write(w, d); });
                });
                if (sink_) sink_->post(item);
            } catch (const std::exception& error) {
                base::log::error(kGlassesTarget, "skipped a glasses list that cannot cross the bridge: {}",
                                 error.what());
            }
        }
        wake_.wait_for(lock, interval_, [&] { return stopping_; });
    }
}

void GlassesService::stop() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
}

}  // namespace nuvikcore
