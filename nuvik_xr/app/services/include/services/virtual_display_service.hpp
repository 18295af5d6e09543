#pragma once
// Virtual displays: extra monitors that the virtual-display driver adds. The service adds one
// and waits until the system lists it, removes one or all of them, lists their ids and makes
// unique names; the renderer is told about displays that appear and go. It holds the same
// library object as the device service.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "nuvik_native/native_lib.hpp"
#include "services/ar_space_control.hpp"

namespace nvx {

class NativeService;

// One offered size of a new display.
struct VirtualDisplayResolution {
    int width = 0;
    int height = 0;
    std::string label;
    std::string aspect;
    std::vector<int> refreshRates;

    // width "x" height "-" label "-" aspect: how the last choice is remembered.
    std::string compositeKey() const;
    // "1920x1080 (FHD 16:9)", or "1920x1080" without a label.
    std::string itemText() const;
    bool operator==(const VirtualDisplayResolution&) const = default;

    // The 22 offered sizes, largest first.
    static const std::vector<VirtualDisplayResolution>& options();
    // Row 15: 1920 x 1080.
    static const VirtualDisplayResolution& defaultOption();
    // The row of this key, else none.
    static std::optional<VirtualDisplayResolution> fromCompositeKey(const std::string& key);
};

inline constexpr std::uint32_t kVirtualDisplayDriverParameter = 110;
inline constexpr bool kVirtualDisplayDriverFlag = false;
inline constexpr const char* kVirtualDesktopBaseName = "Virtual Desktop";

// (width, height, 110, false, 60 Hz, the next free "Virtual Desktop" name).
nuvik_native::VirtualDisplayConfig buildVirtualDisplayConfig(std::uint32_t width, std::uint32_t height);
// A display of the window's size and, for a monitor, its refresh rate truncated (60 otherwise).
nuvik_native::VirtualDisplayConfig toVirtualDisplayConfig(const nuvik_native::RenderingWindow& window,
                                                          std::string name);

class VirtualDisplayService {
  public:
    using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    explicit VirtualDisplayService(ArSpaceControl& arSpace);
    // Immediate: takes the library object of the device service.
    void init(NativeService& native);

    // Adds a display and waits until the system lists it. The new display, or none when it was
    // made but not found in time (then the renderer and the user are told, as asked). Raises
    // "Failed to add virtual display" when the driver made none.
    QCoro::Task<std::optional<nuvik_native::RenderingWindow>> addVirtualDisplay(
        nuvik_native::VirtualDisplayConfig config, bool notifyArSpace = true, bool showError = true);
    // The renderer lets go of the screen, then the display is removed; failures are shown.
    QCoro::Task<> removeVirtualDisplayByMonitor(nuvik_native::RenderingWindow window);
    // Every virtual display and picked target; the renderer drops the screens that went. A
    // failure of the driver is shown, not raised: the result says whether the driver removed
    // them, so that closing the app does not leave displays behind unnoticed.
    QCoro::Task<bool> removeAll();
    QCoro::Task<std::set<std::uint32_t>> getVirtualDisplayIds();
    // base " " n for the smallest n from 1 that no current monitor's friendly name has.
    std::string generateUniqueNameForVirtualDisplay(const std::string& base) const;
    // Opens the add screen over the current one.
    void startAddVirtualDisplayFlow();

    // The waits between polls and before refreshes; tests shorten them.
    void setDelay(Delay delay) { delay_ = std::move(delay); }

  private:
    QCoro::Task<std::optional<nuvik_native::RenderingWindow>> waitForVirtualDisplay(std::uint32_t id);
    QCoro::Task<> removeVirtualDisplay(std::uint32_t id);
    QCoro::Task<bool> removeAllVirtualDisplays();
    const nuvik_native::VirtualDisplay& handle() const;
    void tellArSpace(nuvik_native::ServerMessage message);

    ArSpaceControl* arSpaceService_;
    NativeService* nativeService_ = nullptr;
    std::optional<nuvik_native::VirtualDisplay> virtualDisplay_;
    Delay delay_;
};

}  // namespace nvx
