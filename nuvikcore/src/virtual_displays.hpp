#pragma once
// Virtual displays: monitors that the library makes so the renderer has more desktops to show.
// On X11 they are made through RandR (an output nobody uses, given a mode, else a RandR 1.5
// monitor over a grown screen); no driver is installed anywhere.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "host.hpp"

namespace nuvikcore {

inline constexpr std::string_view kVirtualDisplayTarget = "nuvikcore::virtual_display";

// What the app asks for: the config's size, rate and name (its driver fields mean nothing here).
struct DisplayRequest {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_rate = 0;
    std::string name;
};

inline constexpr std::uint32_t kMaxDisplaySide = 16384;
inline constexpr std::uint32_t kMaxRefreshRate = 1000;
inline constexpr std::size_t kMaxDisplayNameBytes = 200;

// Why a request cannot be made as it is, or none when it can; `name` is the config's bytes as
// they came.
std::optional<std::string> request_fault(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t refresh_rate, std::string_view name);

// The platform's maker of displays; every call opens what it needs and leaves nothing open.
class VirtualDisplays {
  public:
    virtual ~VirtualDisplays() = default;
    // True when displays can be made here (and so no driver is missing).
    virtual bool can_make() = 0;
    // The new display's id, equal to its monitor's id in the monitor list.
    virtual base::Result<std::uint32_t, std::string> add(const DisplayRequest& request) = 0;
    // Removes one of this library's displays; an id of anything else is left alone (and logged).
    virtual base::Result<void, std::string> remove(std::uint32_t id) = 0;
    // Removes every display this library made, also those of an earlier run.
    virtual base::Result<void, std::string> remove_all() = 0;
    virtual std::vector<std::uint32_t> ids() = 0;
};

std::unique_ptr<VirtualDisplays> platform_virtual_displays();

// The VirtualDisplay handle of the app.
class VirtualDisplayService final : public Object {
  public:
    explicit VirtualDisplayService(std::unique_ptr<VirtualDisplays> displays = platform_virtual_displays())
        : Object(OpaqueType::VirtualDisplay), displays_(std::move(displays)) {}
    VirtualDisplays& displays() { return *displays_; }

  private:
    std::unique_ptr<VirtualDisplays> displays_;
};

}  // namespace nuvikcore
