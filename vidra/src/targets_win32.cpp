// Listing on Windows: the monitors as the system enumerates them, then the visible top-level
// windows of other processes in the order EnumChildWindows reports them.
#include <windows.h>

#include <string>
#include <vector>

#include "engine.hpp"
#include "vidra/fatal.hpp"
#include "vidra/utils.hpp"
#include "winrt_win32.hpp"

namespace vidra {
namespace detail {

namespace {

// Lone surrogates become U+FFFD, so every window has a text title.
std::string utf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string result(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), bytes, nullptr, nullptr);
    return result;
}

std::uint32_t low_bits(const void* handle) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle) & 0xffffffffu);
}

std::pair<std::uint32_t, std::uint32_t> mode_size(const wchar_t* device) {
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    if (EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &mode) == 0) return {0, 0};
    return {mode.dmPelsWidth, mode.dmPelsHeight};
}

CaptureTarget monitor_target(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info) == 0) throw FatalError("Failed to get monitor name");
    CaptureTarget target;
    target.kind = TargetKind::Display;
    target.title = utf8(info.szDevice, static_cast<int>(wcsnlen(info.szDevice, CCHDEVICENAME)));
    target.raw_handle = reinterpret_cast<RawHandle>(monitor);
    target.size = mode_size(info.szDevice);
    target.id = low_bits(monitor);
    return target;
}

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
    return TRUE;
}

BOOL CALLBACK collect_window(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

bool listable(HWND window) {
    if (IsWindowVisible(window) == 0) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return false;
    RECT client{};
    if (GetClientRect(window, &client) == 0) return false;
    const auto style = static_cast<std::uintptr_t>(GetWindowLongPtrW(window, GWL_STYLE));
    if ((style & WS_CHILD) != 0) return false;
    const auto ex_style = static_cast<std::uintptr_t>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    return (ex_style & WS_EX_TOOLWINDOW) == 0;
}

CaptureTarget window_target(HWND window) {
    CaptureTarget target;
    target.kind = TargetKind::Window;
    const int length = GetWindowTextLengthW(window);
    if (length > 0) {
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        const int read = GetWindowTextW(window, text.data(), length + 1);
        target.title = utf8(text.data(), read);
    }
    RECT rect{};
    if (GetWindowRect(window, &rect) != 0)
        target.size = std::pair{static_cast<std::uint32_t>(rect.right - rect.left),
                                static_cast<std::uint32_t>(rect.bottom - rect.top)};
    else
        target.size = std::pair{0u, 0u};
    target.raw_handle = reinterpret_cast<RawHandle>(window);
    target.id = low_bits(window);
    return target;
}

}  // namespace

std::pair<double, double> base_size(const std::optional<CaptureTarget>& target) {
    if (!target || target->kind == TargetKind::Display) {
        const auto monitor = target ? *target : primary_monitor();
        MONITORINFOEXW info{};
        info.cbSize = sizeof(info);
        if (GetMonitorInfoW(reinterpret_cast<HMONITOR>(monitor.raw_handle), &info) == 0) return {0.0, 0.0};
        const auto [w, h] = mode_size(info.szDevice);
        return {static_cast<double>(w), static_cast<double>(h)};
    }
    RECT rect{};
    if (GetWindowRect(reinterpret_cast<HWND>(target->raw_handle), &rect) == 0) return {0.0, 0.0};
    return {static_cast<double>(rect.right - rect.left), static_cast<double>(rect.bottom - rect.top)};
}

}  // namespace detail

std::vector<CaptureTarget> list_targets() {
    std::vector<HMONITOR> monitors;
    if (EnumDisplayMonitors(nullptr, nullptr, detail::collect_monitor, reinterpret_cast<LPARAM>(&monitors)) ==
        0)
        throw FatalError("Failed to enumerate monitors");
    std::vector<CaptureTarget> targets;
    for (HMONITOR monitor : monitors) targets.push_back(detail::monitor_target(monitor));

    std::vector<HWND> windows;
    SetLastError(0);
    if (EnumChildWindows(GetDesktopWindow(), detail::collect_window, reinterpret_cast<LPARAM>(&windows)) ==
            0 &&
        GetLastError() != 0)
        throw FatalError("Failed to enumerate windows");
    for (HWND window : windows)
        if (detail::listable(window)) targets.push_back(detail::window_target(window));
    return targets;
}

CaptureTarget primary_monitor() {
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
    if (monitor == nullptr) throw FatalError("Failed to get primary monitor");
    return detail::monitor_target(monitor);
}

bool is_supported() {
    bool present = false;
    if (FAILED(detail::wgc::api_contract_present(detail::wgc::universal_contract, 8, present)))
        throw FatalError("Failed to check support");
    if (!present) return false;
    bool supported = false;
    if (FAILED(detail::wgc::capture_session_supported(supported)))
        throw FatalError("Failed to check support");
    return supported;
}

}  // namespace vidra
