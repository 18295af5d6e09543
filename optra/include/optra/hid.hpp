#pragma once
// The HID seam: the drivers talk to a backend (hidapi for real devices, a simulator in tests)
// through these interfaces, and share one device list taken when the context is created.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "optra/driver.hpp"

namespace optra {

struct HidDeviceInfo {
    std::string path;
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::optional<std::string> serial_number;
    std::uint16_t release_number = 0;
    std::optional<std::string> manufacturer_string;
    std::optional<std::string> product_string;
    std::uint16_t usage_page = 0;
    std::uint16_t usage = 0;
    std::int32_t interface_number = -1;
};

// One opened HID device; destroying it closes it. Errors are the backend's message text.
class HidDevice {
  public:
    HidDevice() = default;
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;
    virtual ~HidDevice() = default;

    // The first byte is the report id. Returns the number of bytes written.
    virtual base::Result<std::size_t, std::string> write(std::span<const std::uint8_t> data) = 0;
    // Waits at most `timeout_ms` (0: not at all). 0 bytes means the time-out passed.
    virtual base::Result<std::size_t, std::string> read_timeout(std::span<std::uint8_t> buffer,
                                                                int timeout_ms) = 0;
    virtual base::Result<void, std::string> set_nonblocking(bool nonblocking) = 0;
};

using HidDevicePtr = std::unique_ptr<HidDevice>;

class HidBackend {
  public:
    HidBackend() = default;
    HidBackend(const HidBackend&) = delete;
    HidBackend& operator=(const HidBackend&) = delete;
    virtual ~HidBackend() = default;

    virtual base::Result<void, std::string> init() = 0;
    // Every interface of every device (vendor 0, product 0).
    virtual base::Result<std::vector<HidDeviceInfo>, std::string> enumerate() = 0;
    virtual base::Result<HidDevicePtr, std::string> open_path(const std::string& path) = 0;
    // The first device with this vendor and product id, no serial number.
    virtual base::Result<HidDevicePtr, std::string> open(std::uint16_t vendor_id,
                                                         std::uint16_t product_id) = 0;
};

// The real backend, over hidapi.
std::shared_ptr<HidBackend> make_hidapi_backend();

// The HID library's context with the device list taken at its creation, or the error of the
// library's initialisation, permanently. A list that cannot be had is an empty one (its reason is
// logged). The process-wide one is created on first use and never refreshed.
class HidContext {
  public:
    // Initialises the backend and enumerates once.
    static std::unique_ptr<HidContext> create(std::shared_ptr<HidBackend> backend);
    // The process-wide context, created on the first call (thread-safe) over hidapi, or over the
    // backend given to use_backend_for_shared before that first call.
    static HidContext& shared();
    // False once the shared context exists (it is never re-created).
    static bool use_backend_for_shared(std::shared_ptr<HidBackend> backend);

    // NotFound-free check used by every HID family's opening:
    // Other("Failed to initialize hidapi") when the creation failed.
    DriverResult<void> check() const;
    bool ok() const { return !creation_error_.has_value(); }
    const std::vector<HidDeviceInfo>& devices() const { return devices_; }
    HidBackend& backend() const { return *backend_; }

    DriverResult<HidDevicePtr> open_path(const HidDeviceInfo& info) const;
    DriverResult<HidDevicePtr> open(std::uint16_t vendor_id, std::uint16_t product_id) const;

  private:
    HidContext() = default;
    std::shared_ptr<HidBackend> backend_;
    std::vector<HidDeviceInfo> devices_;
    std::optional<std::string> creation_error_;
};

}  // namespace optra
