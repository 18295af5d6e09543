#pragma once
// The few operating-system services the bridge needs, one file per platform.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nuvik_native::platform {

// Opens a shared library by full path or plain name; on failure returns null and sets `error`.
void* open_library(const std::string& target, std::string& error);
void* find_symbol(void* library, const char* name);
std::filesystem::path installation_dir();
std::optional<std::string> environment(std::string_view name);

}  // namespace nuvik_native::platform
