#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "open_file.hpp"

namespace lodex::detail {

base::Result<std::FILE*, PersistentResourceError> open_for_reading(const std::filesystem::path& path) {
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) {
        int error = errno;
        // The runtime refuses a folder with "permission denied"; say what it is.
        std::error_code ignored;
        if (error == EACCES && std::filesystem::is_directory(path, ignored)) error = EISDIR;
        return base::make_unexpected(
            PersistentResourceError::filesystem(std::error_code(error, std::generic_category())));
    }
    return file;
}

std::FILE* open_for_writing(const std::filesystem::path& path) {
    return _wfopen(path.c_str(), L"wb");
}

// Not carried over: the new file takes the access rules its folder hands down.
void keep_access(std::FILE*, const std::filesystem::path&) {}

bool sync_file(std::FILE* file) {
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Atomic replacement of an existing file; a folder in the way is refused.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    // No access asked for: only the attributes, which a file that others hold open still gives.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known) return std::nullopt;
    auto wide = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    return FileStamp{info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow),
                     wide(info.nFileSizeHigh, info.nFileSizeLow),
                     wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
}

std::uint64_t current_process_id() {
    return GetCurrentProcessId();
}

bool process_may_run(std::uint64_t id) {
    if (id == 0 || id > 0xFFFFFFFFULL) return true;  // no id of ours: not ours to judge
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
    DWORD code = 0;
    const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

}  // namespace lodex::detail
