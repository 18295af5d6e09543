#include <windows.h>

#include <string>
#include <vector>

#include "base/text_win32.hpp"
#include "platform.hpp"

namespace nuvik_native::platform {

void* open_library(const std::string& target, std::string& error) {
    HMODULE module = LoadLibraryW(base::win32::utf16_from_utf8(target).c_str());
    if (!module) {
        DWORD code = GetLastError();
        error = base::win32::system_message(code);
        if (error.empty()) error = "LoadLibrary failed";
        error += " (error " + std::to_string(code) + ")";
    }
    return reinterpret_cast<void*>(module);
}

void* find_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::filesystem::path installation_dir() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::filesystem::current_path();
        if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> environment(std::string_view name) {
    std::wstring wide = base::win32::utf16_from_utf8(name);
    DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
    return base::win32::utf8_from_utf16(std::wstring_view(value.data(), n));
}

}  // namespace nuvik_native::platform
