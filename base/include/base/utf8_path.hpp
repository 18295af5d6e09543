#pragma once
// Paths from the UTF-8 texts that files, messages and settings carry.
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// On Windows a path built from a plain std::string reads it in the ANSI code page, so a user
// folder such as C:\Users\José would become another folder.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace base
