#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_lock_platform.hpp"

namespace lodex::detail {

namespace {

auto failed(int error) {
    return base::make_unexpected(
        PersistentResourceError::filesystem(std::error_code(error, std::generic_category())));
}

}  // namespace

base::Result<std::intptr_t, PersistentResourceError> open_lock_file(const std::filesystem::path& path) {
    // Read access is all flock needs, so a lock file that another user made (a run under sudo)
    // still serves. Never through a link, and never waiting on a FIFO in its place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return failed(errno);
    struct stat info {};
    const int error = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (error != 0) {
        ::close(fd);
        return failed(error);
    }
    return fd;
}

LockTry try_lock(std::intptr_t handle, std::error_code& error) {
    for (;;) {
        if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return LockTry::Taken;
        if (errno == EWOULDBLOCK) return LockTry::Busy;
        if (errno != EINTR) break;
    }
    error = std::error_code(errno, std::generic_category());
    return LockTry::Failed;
}

void close_lock_file(std::intptr_t handle) {
    ::close(static_cast<int>(handle));
}

}  // namespace lodex::detail
