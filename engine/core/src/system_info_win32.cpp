// System load and description from the Win32 calls.
#include "engine/diagnostics.hpp"

#include <windows.h>
#include <psapi.h>

#include <thread>

namespace engine {

namespace {
std::uint64_t to_u64(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

std::optional<proc::Reading> read_now() {
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
    FILETIME created, exited, pkernel, puser;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &pkernel, &puser)) return std::nullopt;
    MEMORYSTATUSEX mem{};
    mem.dwLength = sizeof(mem);
    if (!GlobalMemoryStatusEx(&mem)) return std::nullopt;
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return std::nullopt;
    proc::Reading r;
    // Kernel time includes idle time on Windows.
    r.cpu.total = to_u64(kernel) + to_u64(user);
    r.cpu.idle = to_u64(idle);
    r.process_ticks = to_u64(pkernel) + to_u64(puser);
    r.mem.total_kb = mem.ullTotalPhys / 1024;
    r.mem.available_kb = mem.ullAvailPhys / 1024;
    r.rss_kb = counters.WorkingSetSize / 1024;
    return r;
}

class WinLoadSource final : public SystemLoadSource {
  public:
    SystemLoad sample() override {
        auto now = read_now();
        if (!now) return {};
        SystemLoad load = proc::load_between(last_ ? *last_ : *now, *now);
        if (!last_) {
            load.process_cpu.reset();
            load.system_cpu.reset();
        }
        last_ = now;
        return load;
    }

  private:
    std::optional<proc::Reading> last_;
};

// RtlGetVersion tells the true version (GetVersionEx lies to unmanifested programs).
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
}  // namespace

std::unique_ptr<SystemLoadSource> make_os_load_source() {
    return std::make_unique<WinLoadSource>();
}

SystemInfo read_system_info() {
    SystemInfo info;
    info.os = "Windows";
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        auto fn = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        OSVERSIONINFOW v{};
        v.dwOSVersionInfoSize = sizeof(v);
        if (fn && fn(&v) == 0) {
            info.os = v.dwBuildNumber >= 22000 ? "Windows 11" : fmt::format("Windows {}", v.dwMajorVersion);
            info.kernel = fmt::format("{}.{}.{}", v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber);
        }
    }
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        char name[256] = {};
        DWORD size = sizeof(name) - 1;
        if (RegQueryValueExA(key, "ProcessorNameString", nullptr, nullptr, reinterpret_cast<BYTE*>(name),
                             &size) == ERROR_SUCCESS)
            info.cpu = name;
        RegCloseKey(key);
    }
    info.core_count = std::thread::hardware_concurrency();
    MEMORYSTATUSEX mem{};
    mem.dwLength = sizeof(mem);
    if (GlobalMemoryStatusEx(&mem))
        info.memory =
            fmt::format("{:.1f} GiB", static_cast<double>(mem.ullTotalPhys) / (1024.0 * 1024.0 * 1024.0));
    return info;
}

}  // namespace engine
