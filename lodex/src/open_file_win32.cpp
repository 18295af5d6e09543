#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "open_file.hpp"

namespace lodex::detail {

std::FILE* open_file(const std::filesystem::path& path, bool for_writing) {
    std::FILE* file = _wfopen(path.c_str(), for_writing ? L"wb" : L"rb");
    if (file == nullptr && errno == EACCES) {
        // The runtime refuses a folder with "permission denied"; say what it is.
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored)) errno = EISDIR;
    }
    return file;
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Atomic replacement of an existing file; a folder in the way is refused.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace lodex::detail
