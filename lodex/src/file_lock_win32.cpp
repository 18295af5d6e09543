#include <windows.h>

#include "file_lock_platform.hpp"

namespace lodex::detail {

namespace {

std::error_code last_error() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace

base::Result<std::intptr_t, PersistentResourceError> open_lock_file(const std::filesystem::path& path) {
    // Shared in every way: the lock is the byte range below, not the open.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return base::make_unexpected(PersistentResourceError::filesystem(last_error()));
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return base::make_unexpected(PersistentResourceError::filesystem(
            std::error_code(ERROR_INVALID_FUNCTION, std::system_category())));
    }
    return reinterpret_cast<std::intptr_t>(file);
}

LockTry try_lock(std::intptr_t handle, std::error_code& error) {
    OVERLAPPED at{};  // the first byte; a range past the end of the file may be locked
    if (LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   1, 0, &at))
        return LockTry::Taken;
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) return LockTry::Busy;
    error = last_error();
    return LockTry::Failed;
}

void close_lock_file(std::intptr_t handle) {
    // Given up at once: a lock that only the close ends may outlive it for a while.
    OVERLAPPED at{};
    (void)UnlockFileEx(reinterpret_cast<HANDLE>(handle), 0, 1, 0, &at);
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace lodex::detail
