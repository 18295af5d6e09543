// Monitors and display settings through Win32: EnumDisplayMonitors with GetMonitorInfoW for the
// list, the display configuration API for friendly names, GetDpiForMonitor for the scale, and
// EnumDisplayDevicesW / EnumDisplaySettingsW / ChangeDisplaySettingsExW for position changes.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellscalingapi.h>

#include <cstring>
#include <string>

#include "common_qov/monitor_system.hpp"

namespace common_qov {

namespace {

std::string narrow(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1) return {};
    std::wstring out(static_cast<size_t>(size - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

// The monitor's name from the display configuration, matched by its GDI device name.
std::optional<std::string> friendly_name_of(const std::wstring& device_name) {
    UINT32 path_count = 0, mode_count = 0;
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
    if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(),
                           nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    for (UINT32 i = 0; i < path_count; ++i) {
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof source;
        source.header.adapterId = paths[i].sourceInfo.adapterId;
        source.header.id = paths[i].sourceInfo.id;
        if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) continue;
        if (device_name != source.viewGdiDeviceName) continue;
        DISPLAYCONFIG_TARGET_DEVICE_NAME target{};
        target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
        target.header.size = sizeof target;
        target.header.adapterId = paths[i].targetInfo.adapterId;
        target.header.id = paths[i].targetInfo.id;
        if (DisplayConfigGetDeviceInfo(&target.header) != ERROR_SUCCESS) continue;
        std::string name = narrow(target.monitorFriendlyDeviceName);
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

std::optional<MonitorInfo> info_of(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) return std::nullopt;

    MonitorInfo result;
    result.id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(monitor));
    result.device_name = narrow(info.szDevice);
    result.friendly_name = friendly_name_of(info.szDevice);
    result.x = mode.dmPosition.x;
    result.y = mode.dmPosition.y;
    result.width = mode.dmPelsWidth;
    result.height = mode.dmPelsHeight;
    switch (mode.dmDisplayOrientation) {
        case DMDO_90: result.rotation = 90; break;
        case DMDO_180: result.rotation = 180; break;
        case DMDO_270: result.rotation = 270; break;
        default: result.rotation = 0; break;
    }
    UINT dpi_x = 96, dpi_y = 96;
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y) == S_OK && dpi_x > 0)
        result.scale_factor = static_cast<float>(dpi_x) / 96.0f;
    result.frequency = static_cast<float>(mode.dmDisplayFrequency);
    result.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    return result;
}

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM param) {
    auto* list = reinterpret_cast<std::vector<MonitorInfo>*>(param);
    if (auto info = info_of(monitor)) list->push_back(std::move(*info));
    return TRUE;
}

class Win32MonitorSystem final : public MonitorSystem {
  public:
    std::optional<std::vector<MonitorInfo>> monitors() override {
        std::vector<MonitorInfo> list;
        if (!EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&list)))
            return std::nullopt;
        return list;
    }

    std::optional<MonitorInfo> monitor_at_point(std::int32_t x, std::int32_t y) override {
        HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL);
        if (monitor == nullptr) return std::nullopt;
        return info_of(monitor);
    }

    std::optional<DisplayDevice> display_device(std::uint32_t index) override {
        DISPLAY_DEVICEW device{};
        device.cb = sizeof device;
        if (!EnumDisplayDevicesW(nullptr, index, &device, 0)) return std::nullopt;
        return DisplayDevice{narrow(device.DeviceName), narrow(device.DeviceString), device.StateFlags};
    }

    std::optional<DisplayMode> current_settings(const std::string& device_name) override {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmSpecVersion = 0x0401;
        mode.dmDriverVersion = 0x0401;
        std::wstring name = widen(device_name);
        if (!EnumDisplaySettingsW(name.c_str(), ENUM_CURRENT_SETTINGS, &mode)) return std::nullopt;
        DisplayMode result;
        result.x = mode.dmPosition.x;
        result.y = mode.dmPosition.y;
        result.fields = mode.dmFields;
        result.native.resize(sizeof mode);
        std::memcpy(result.native.data(), &mode, sizeof mode);
        return result;
    }

    std::int32_t change_settings(const std::string& device_name, const DisplayMode& mode,
                                 std::uint32_t flags) override {
        DEVMODEW native{};
        if (mode.native.size() == sizeof native) std::memcpy(&native, mode.native.data(), sizeof native);
        native.dmSize = sizeof native;
        native.dmPosition.x = mode.x;
        native.dmPosition.y = mode.y;
        native.dmFields = mode.fields;
        std::wstring name = widen(device_name);
        return ChangeDisplaySettingsExW(name.c_str(), &native, nullptr, flags, nullptr);
    }

    std::int32_t apply_stored_settings(std::uint32_t flags) override {
        return ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, flags, nullptr);
    }
};

}  // namespace

MonitorSystem& platform_monitor_system() {
    static Win32MonitorSystem system;
    return system;
}

}  // namespace common_qov
