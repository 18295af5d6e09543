// Where the renderer service meets the device and virtual-display services of the registry,
// reached at each use: they are registered after it.
#include "foundation/service_registry.hpp"
#include "services/ar_space_service.hpp"
#include "services/native_service.hpp"
#include "services/virtual_display_service.hpp"

namespace nvx {

using namespace nuvik_native;

namespace {

class RegistryDevices final : public ArSpaceDevices {
  public:
    std::optional<RenderingWindow> selectedDisplay() const override {
        return service<NativeService>().selectedDisplay.value();
    }
    std::optional<ArDevice> selectedDevice() const override {
        return service<NativeService>().selectedDevice.value();
    }
    std::vector<RenderingWindow> monitors() const override {
        return service<NativeService>().monitors.value();
    }
    void setMonitors(std::vector<RenderingWindow> monitors) override {
        service<NativeService>().monitors.set(std::move(monitors));
    }
    std::vector<RenderingWindow> arSpaceRenderingWindows() const override {
        return service<NativeService>().arSpaceRenderingWindows().value();
    }
};

class RegistryDisplays final : public ArSpaceDisplays {
  public:
    QCoro::Task<std::optional<RenderingWindow>> addVirtualDisplay(VirtualDisplayConfig config,
                                                                  bool notifyArSpace,
                                                                  bool showError) override {
        co_return co_await service<VirtualDisplayService>().addVirtualDisplay(std::move(config),
                                                                              notifyArSpace, showError);
    }
    QCoro::Task<> removeVirtualDisplayByMonitor(RenderingWindow window) override {
        co_await service<VirtualDisplayService>().removeVirtualDisplayByMonitor(std::move(window));
    }
    // Its failures are shown by the display service itself.
    QCoro::Task<> removeAll() override { co_await service<VirtualDisplayService>().removeAll(); }
    std::string generateUniqueNameForVirtualDisplay(const std::string& base) const override {
        return service<VirtualDisplayService>().generateUniqueNameForVirtualDisplay(base);
    }
};

}  // namespace

std::unique_ptr<ArSpaceDevices> registryArSpaceDevices() {
    return std::make_unique<RegistryDevices>();
}
std::unique_ptr<ArSpaceDisplays> registryArSpaceDisplays() {
    return std::make_unique<RegistryDisplays>();
}

}  // namespace nvx
