// Windows: the virtual-display driver is not driven by this build, so nothing can be made.
#include "virtual_displays.hpp"

namespace nuvikcore {

namespace {

class NoVirtualDisplays final : public VirtualDisplays {
  public:
    bool can_make() override { return false; }
    base::Result<std::uint32_t, std::string> add(const DisplayRequest&) override {
        return base::make_unexpected(std::string("this build of nuvikcore drives no virtual-display driver"));
    }
    base::Result<void, std::string> remove(std::uint32_t) override { return {}; }
    base::Result<void, std::string> remove_all() override { return {}; }
    std::vector<std::uint32_t> ids() override { return {}; }
};

}  // namespace

std::unique_ptr<VirtualDisplays> platform_virtual_displays() {
    return std::make_unique<NoVirtualDisplays>();
}

}  // namespace nuvikcore
