// Stands in for hidapi where the build has no hidapi library: the context's creation fails, so
// every HID family reports "Failed to initialize hidapi" and the network families still work.
#include "optra/hid.hpp"

namespace optra {

namespace {

class UnavailableBackend final : public HidBackend {
  public:
    base::Result<void, std::string> init() override {
        return base::make_unexpected(std::string("hidapi not available"));
    }
    base::Result<std::vector<HidDeviceInfo>, std::string> enumerate() override {
        return std::vector<HidDeviceInfo>{};
    }
    base::Result<HidDevicePtr, std::string> open_path(const std::string&) override {
        return base::make_unexpected(std::string("hidapi not available"));
    }
    base::Result<HidDevicePtr, std::string> open(std::uint16_t, std::uint16_t) override {
        return base::make_unexpected(std::string("hidapi not available"));
    }
};

}  // namespace

std::shared_ptr<HidBackend> make_hidapi_backend() {
    return std::make_shared<UnavailableBackend>();
}

}  // namespace optra
