#pragma once
// The platform's side of the lock file: flock on POSIX, LockFileEx on Windows. Both belong to one
// open of the file, so two opens exclude each other, in one process as in two.
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/result.hpp"
#include "lodex/error.hpp"

namespace lodex::detail {

// Opens the lock file, creating it when missing; anything but a regular file in its place is
// refused without waiting on it.
base::Result<std::intptr_t, PersistentResourceError> open_lock_file(const std::filesystem::path& path);

enum class LockTry { Taken, Busy, Failed };
// One try, without waiting; the system's reason in `error` when it Failed.
LockTry try_lock(std::intptr_t handle, std::error_code& error);

// Closes the lock file, which gives up the lock when it is held.
void close_lock_file(std::intptr_t handle);

}  // namespace lodex::detail
