#pragma once
// The platform's side of showing the UI app that already runs, for a second one that was started.
#include <cstdint>
#include <string>

namespace nvx {

// Brings the top-level window of process `pid` on machine `host` (as the single-instance lock
// names them) to the front and gives it the focus, where the platform lets one program ask that
// for another. False when no such window was found or the platform has no way.
bool bringToFront(std::int64_t pid, const std::string& host);

}  // namespace nvx
