#pragma once
// What can be captured on this machine: monitors first, then top-level windows.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidra {

enum class TargetKind : std::uint8_t { Window = 0, Display = 1 };

// The platform handle the engine captures: HMONITOR or HWND on Windows, the RandR output or the
// window XID on X11.
using RawHandle = std::uintptr_t;

struct CaptureTarget {
    TargetKind kind = TargetKind::Display;
    // Display: the monitor's device name; window: the window's title (empty when it has none).
    std::string title;
    RawHandle raw_handle = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;      // width, height
    std::optional<std::pair<std::uint32_t, std::uint32_t>> position;  // x, y
    // The low 32 bits of the raw handle; for monitors the monitor list's id.
    std::uint32_t id = 0;

    friend bool operator==(const CaptureTarget&, const CaptureTarget&) = default;
};

// Every monitor in the system's order, then every visible top-level window of another process,
// top of the stacking order first. Throws FatalError when the system refuses the listing.
std::vector<CaptureTarget> list_targets();

// The monitor at the desktop origin; throws FatalError when there is none.
CaptureTarget primary_monitor();

}  // namespace vidra
