#pragma once
// An advisory lock shared by every program that changes one file. It lies on a file of its own
// beside it ("<file>.lock"), since the file itself is replaced by a rename at every write and a
// lock on it would stay with the old one. The lock file is never removed: a waiter may hold it
// open. Taken by one open of it at a time, also between threads of one process.
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "base/result.hpp"
#include "lodex/error.hpp"

namespace lodex {

class FileLock {
  public:
    // How long a taker waits for another program's hold: far longer than a read, a change and a
    // write take, short enough that a program that stopped while it held the lock does not stop
    // the renderer's frames for good.
    static constexpr std::chrono::milliseconds kPatience{10000};

    // Takes the lock of `file`, making its folder when missing; a `Filesystem` error when the
    // lock file cannot be opened, or when another holder keeps it past `patience`.
    static base::Result<FileLock, PersistentResourceError> beside(
        const std::filesystem::path& file, std::chrono::milliseconds patience = kPatience);

    // "<file>.lock".
    static std::filesystem::path path_for(const std::filesystem::path& file);

    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    static constexpr std::intptr_t kNone = -1;
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

}  // namespace lodex
