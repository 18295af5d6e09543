#include <mutex>

#include "base/log.hpp"
#include "optra/hid.hpp"

namespace optra {

std::unique_ptr<HidContext> HidContext::create(std::shared_ptr<HidBackend> backend) {
    std::unique_ptr<HidContext> context(new HidContext());
    context->backend_ = std::move(backend);
    if (auto init = context->backend_->init(); !init) {
        context->creation_error_ = init.error();
        return context;
    }
    // A list that cannot be had (Wine lists no HID devices at all) holds no glasses: the HID
    // families answer NotFound, and the log says why.
    auto list = context->backend_->enumerate();
    if (!list) {
        base::log::warn("optra::hid", "No HID devices listed ({}): no USB glasses can be found",
                        list.error());
        return context;
    }
    context->devices_ = std::move(*list);
    return context;
}

namespace {
std::mutex g_shared_mutex;
std::shared_ptr<HidBackend> g_shared_backend;
bool g_shared_created = false;
}  // namespace

bool HidContext::use_backend_for_shared(std::shared_ptr<HidBackend> backend) {
    std::lock_guard lock(g_shared_mutex);
    if (g_shared_created) return false;
    g_shared_backend = std::move(backend);
    return true;
}

HidContext& HidContext::shared() {
    // Created once at first use; concurrent first users wait for the creation to finish.
    static std::unique_ptr<HidContext> context = [] {
        std::shared_ptr<HidBackend> backend;
        {
            std::lock_guard lock(g_shared_mutex);
            g_shared_created = true;
            backend = g_shared_backend ? g_shared_backend : make_hidapi_backend();
        }
        return create(std::move(backend));
    }();
    return *context;
}

DriverResult<void> HidContext::check() const {
    if (creation_error_) return base::make_unexpected(DriverError::other("Failed to initialize hidapi"));
    return {};
}

DriverResult<HidDevicePtr> HidContext::open_path(const HidDeviceInfo& info) const {
    auto device = backend_->open_path(info.path);
    if (!device) return base::make_unexpected(DriverError::hid(device.error()));
    return std::move(*device);
}

DriverResult<HidDevicePtr> HidContext::open(std::uint16_t vendor_id, std::uint16_t product_id) const {
    auto device = backend_->open(vendor_id, product_id);
    if (!device) return base::make_unexpected(DriverError::hid(device.error()));
    return std::move(*device);
}

}  // namespace optra
