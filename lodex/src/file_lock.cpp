#include "lodex/file_lock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "file_lock_platform.hpp"

namespace lodex {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

PersistentResourceError held_too_long(const fs::path& lock, std::chrono::milliseconds patience) {
    const std::u8string name = lock.u8string();
    const std::string text = fmt::format("{} was held by another program for longer than {} ms",
                                         std::string(name.begin(), name.end()), patience.count());
    return {PersistentResourceError::Kind::Filesystem,
            InnerError{text, "Custom { kind: WouldBlock, error: \"" + text + "\" }"}};
}

}  // namespace

fs::path FileLock::path_for(const fs::path& file) {
    fs::path lock = file;
    lock += ".lock";
    return lock;
}

base::Result<FileLock, PersistentResourceError> FileLock::beside(const fs::path& file,
                                                                 std::chrono::milliseconds patience) {
    const fs::path path = path_for(file);
    if (!path.parent_path().empty()) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) return base::make_unexpected(PersistentResourceError::filesystem(error));
    }
    auto opened = detail::open_lock_file(path);
    if (!opened) return base::make_unexpected(std::move(opened.error()));
    FileLock lock(*opened);
    // The systems' waits for a lock have no bound, so a hold is waited out by tries: soon after
    // a short hold ends, and rarely while a long one lasts.
    const auto deadline = Clock::now() + patience;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        std::error_code error;
        switch (detail::try_lock(lock.handle_, error)) {
            case detail::LockTry::Taken: return lock;
            case detail::LockTry::Failed:
                return base::make_unexpected(PersistentResourceError::filesystem(error));
            case detail::LockTry::Busy: break;
        }
        const auto now = Clock::now();
        if (now >= deadline) return base::make_unexpected(held_too_long(path, patience));
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(4000));
    }
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (handle_ != kNone) detail::close_lock_file(handle_);
        handle_ = other.handle_;
        other.handle_ = kNone;
    }
    return *this;
}

FileLock::~FileLock() {
    if (handle_ != kNone) detail::close_lock_file(handle_);
}

}  // namespace lodex
