#include "optra/sim_hid.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace optra::sim {

struct SimDevice::Access {
    static base::Result<std::size_t, std::string> write(SimDevice& d, std::span<const std::uint8_t> data) {
        Responder responder;
        Bytes written(data.begin(), data.end());
        {
            std::lock_guard lock(d.mutex_);
            d.writes_.push_back(written);
            if (d.next_write_error_) {
                std::string text = *d.next_write_error_;
                d.next_write_error_.reset();
                return base::make_unexpected(text);
            }
            if (d.all_writes_error_) return base::make_unexpected(*d.all_writes_error_);
            responder = d.responder_;
        }
        if (responder) {
            auto steps = responder(written);
            std::lock_guard lock(d.mutex_);
            for (auto& step : steps) d.script_.push_back(std::move(step));
        }
        return data.size();
    }

    static base::Result<std::size_t, std::string> read(SimDevice& d, std::span<std::uint8_t> buffer,
                                                       int timeout_ms) {
        std::lock_guard lock(d.mutex_);
        d.read_timeouts_.push_back(timeout_ms);
        if (d.script_.empty()) return std::size_t{0};
        ReadStep step = std::move(d.script_.front());
        d.script_.pop_front();
        switch (step.kind) {
            case ReadStep::Kind::Timeout: return std::size_t{0};
            case ReadStep::Kind::Error: return base::make_unexpected(step.error);
            case ReadStep::Kind::Report: break;
        }
        std::size_t n = std::min(buffer.size(), step.bytes.size());
        if (n > 0) std::memcpy(buffer.data(), step.bytes.data(), n);
        return n;
    }

    static base::Result<void, std::string> set_nonblocking(SimDevice& d, bool nonblocking) {
        std::lock_guard lock(d.mutex_);
        d.nonblocking_calls_.push_back(nonblocking);
        if (d.nonblocking_error_) return base::make_unexpected(*d.nonblocking_error_);
        return {};
    }

    static void close(SimDevice& d) {
        std::lock_guard lock(d.mutex_);
        ++d.closes_;
    }

    static std::optional<std::string> open(SimDevice& d) {
        std::lock_guard lock(d.mutex_);
        if (d.open_error_) return d.open_error_;
        ++d.opens_;
        return std::nullopt;
    }
};

namespace {

class SimHandle final : public HidDevice {
  public:
    explicit SimHandle(std::shared_ptr<SimDevice> device) : device_(std::move(device)) {}
    ~SimHandle() override { SimDevice::Access::close(*device_); }

    base::Result<std::size_t, std::string> write(std::span<const std::uint8_t> data) override {
        return SimDevice::Access::write(*device_, data);
    }
    base::Result<std::size_t, std::string> read_timeout(std::span<std::uint8_t> buffer,
                                                        int timeout_ms) override {
        return SimDevice::Access::read(*device_, buffer, timeout_ms);
    }
    base::Result<void, std::string> set_nonblocking(bool nonblocking) override {
        return SimDevice::Access::set_nonblocking(*device_, nonblocking);
    }

  private:
    std::shared_ptr<SimDevice> device_;
};

}  // namespace

void SimDevice::push_report(Bytes bytes) {
    std::lock_guard lock(mutex_);
    script_.push_back(ReadStep::report(std::move(bytes)));
}
void SimDevice::push_timeout() {
    std::lock_guard lock(mutex_);
    script_.push_back(ReadStep::timeout());
}
void SimDevice::push_read_error(std::string text) {
    std::lock_guard lock(mutex_);
    script_.push_back(ReadStep::fail(std::move(text)));
}
void SimDevice::set_responder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}
void SimDevice::fail_open(std::string text) {
    std::lock_guard lock(mutex_);
    open_error_ = std::move(text);
}
void SimDevice::fail_next_write(std::string text) {
    std::lock_guard lock(mutex_);
    next_write_error_ = std::move(text);
}
void SimDevice::fail_all_writes(std::string text) {
    std::lock_guard lock(mutex_);
    all_writes_error_ = std::move(text);
}
void SimDevice::fail_set_nonblocking(std::string text) {
    std::lock_guard lock(mutex_);
    nonblocking_error_ = std::move(text);
}
std::vector<Bytes> SimDevice::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}
std::vector<int> SimDevice::read_timeouts() const {
    std::lock_guard lock(mutex_);
    return read_timeouts_;
}
std::vector<bool> SimDevice::nonblocking_calls() const {
    std::lock_guard lock(mutex_);
    return nonblocking_calls_;
}
int SimDevice::open_count() const {
    std::lock_guard lock(mutex_);
    return opens_;
}
int SimDevice::close_count() const {
    std::lock_guard lock(mutex_);
    return closes_;
}
bool SimDevice::is_open() const {
    std::lock_guard lock(mutex_);
    return opens_ > closes_;
}
std::size_t SimDevice::pending_reads() const {
    std::lock_guard lock(mutex_);
    return script_.size();
}

std::shared_ptr<SimDevice> SimHidBackend::add_device(HidDeviceInfo info) {
    std::lock_guard lock(mutex_);
    auto device = std::make_shared<SimDevice>(std::move(info));
    devices_.push_back(device);
    return device;
}

std::vector<std::string> SimHidBackend::open_log() const {
    std::lock_guard lock(mutex_);
    return open_log_;
}

base::Result<void, std::string> SimHidBackend::init() {
    if (init_error_) return base::make_unexpected(*init_error_);
    return {};
}

base::Result<std::vector<HidDeviceInfo>, std::string> SimHidBackend::enumerate() {
    std::lock_guard lock(mutex_);
    ++enumerations_;
    if (enumerate_error_) return base::make_unexpected(*enumerate_error_);
    std::vector<HidDeviceInfo> list;
    for (auto& device : devices_) list.push_back(device->info());
    return list;
}

base::Result<HidDevicePtr, std::string> SimHidBackend::open_device(const std::shared_ptr<SimDevice>& device) {
    if (auto error = SimDevice::Access::open(*device)) return base::make_unexpected(*error);
    return HidDevicePtr(new SimHandle(device));
}

base::Result<HidDevicePtr, std::string> SimHidBackend::open_path(const std::string& path) {
    std::shared_ptr<SimDevice> found;
    {
        std::lock_guard lock(mutex_);
        open_log_.push_back("path:" + path);
        for (auto& device : devices_)
            if (device->info().path == path) {
                found = device;
                break;
            }
    }
    if (!found) return base::make_unexpected(std::string("No such device"));
    return open_device(found);
}

base::Result<HidDevicePtr, std::string> SimHidBackend::open(std::uint16_t vendor_id,
                                                            std::uint16_t product_id) {
    std::shared_ptr<SimDevice> found;
    {
        std::lock_guard lock(mutex_);
        open_log_.push_back(fmt::format("id:{:04x}:{:04x}", vendor_id, product_id));
        for (auto& device : devices_)
            if (device->info().vendor_id == vendor_id && device->info().product_id == product_id) {
                found = device;
                break;
            }
    }
    if (!found) return base::make_unexpected(std::string("unable to open device"));
    return open_device(found);
}

HidDeviceInfo device_info(std::string path, std::uint16_t vendor_id, std::uint16_t product_id,
                          std::int32_t interface_number, std::optional<std::string> product_string) {
    HidDeviceInfo info;
    info.path = std::move(path);
    info.vendor_id = vendor_id;
    info.product_id = product_id;
    info.interface_number = interface_number;
    info.product_string = std::move(product_string);
    return info;
}

}  // namespace optra::sim
