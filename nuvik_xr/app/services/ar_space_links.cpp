// Where the renderer service meets the device and virtual-display services of the registry.
#include "modules/errors.hpp"
#include "services/ar_space_service.hpp"
#include "services/native_service.hpp"
#include "services/service_registry.hpp"

namespace nvx {

using namespace nuvik_native;

namespace {

// The device service lists monitors and glasses but does not choose the glasses' display yet:
// with none chosen, a start says so.
class RegistryDevices final : public ArSpaceDevices {
public:
    std::optional<RenderingWindow> selectedDisplay() const override { return std::nullopt; }
    std::optional<ArDevice> selectedDevice() const override { return std::nullopt; }
    std::vector<RenderingWindow> monitors() const override { return service<NativeService>().monitors(); }
    void setMonitors(std::vector<RenderingWindow>) override {}
    std::vector<RenderingWindow> arSpaceRenderingWindows() const override { return monitors(); }
};

class RegistryDisplays final : public ArSpaceDisplays {
public:
    QCoro::Task<std::optional<RenderingWindow>> addVirtualDisplay(VirtualDisplayConfig, bool, bool) override {
        throw AppException("Failed to add virtual display");
        co_return std::nullopt;
    }
    QCoro::Task<> removeVirtualDisplayByMonitor(RenderingWindow) override {
        throw AppException("Virtual displays cannot be removed one by one yet");
        co_return;
    }
    QCoro::Task<> removeAll() override { co_await service<VirtualDisplayService>().removeAll(); }
    std::string generateUniqueNameForVirtualDisplay(const std::string& base) const override {
        const auto monitors = service<NativeService>().monitors();
        for (int n = 1;; ++n) {
            std::string candidate = base + " " + std::to_string(n);
            bool taken = false;
            for (const auto& m : monitors) taken = taken || m.friendly_name == candidate;
            if (!taken) return candidate;
        }
    }
};

}  // namespace

std::unique_ptr<ArSpaceDevices> registryArSpaceDevices() { return std::make_unique<RegistryDevices>(); }
std::unique_ptr<ArSpaceDisplays> registryArSpaceDisplays() { return std::make_unique<RegistryDisplays>(); }

}  // namespace nvx
