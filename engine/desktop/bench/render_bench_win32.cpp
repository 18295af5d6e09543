// The render bench on Windows: the desktop it runs on, and the process's times. Under Wine they
// are those of the whole Unix process, the host's Vulkan driver's threads included.
#include "render_bench_platform.hpp"

#include <windows.h>

#include <cstdint>

namespace render_bench {

std::unique_ptr<Display> open_display() {
    return std::make_unique<Display>();
}

double process_cpu_ms() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    auto ticks = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e4;  // 100 ns ticks
}

}  // namespace render_bench
