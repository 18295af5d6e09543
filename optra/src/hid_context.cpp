#include <mutex>

#include "optra/hid.hpp"

namespace optra {

std::unique_ptr<HidContext> HidContext::create(std::shared_ptr<HidBackend> backend) {
    std::unique_ptr<HidContext> context(new HidContext());
    context->backend_ = std::move(backend);
    if (auto init = context->backend_->init(); !init) {
        context->creation_error_ = init.error();
        return context;
    }
    auto list = context->backend_->enumerate();
    if (!list) {
        context->creation_error_ = list.error();
        return context;
    }
    context->devices_ = std::move(*list);
    return context;
}

HidContext& HidContext::shared() {
    // Created once at first use, under the static's one-time initialisation.
    static std::unique_ptr<HidContext> context = create(make_hidapi_backend());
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
