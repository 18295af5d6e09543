#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "open_file.hpp"

namespace lodex::detail {

namespace {

std::string kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "of another kind";
}

}  // namespace

base::Result<std::FILE*, PersistentResourceError> open_for_reading(const std::filesystem::path& path) {
    auto failed = [](int error) {
        return base::make_unexpected(
            PersistentResourceError::filesystem(std::error_code(error, std::generic_category())));
    };
    // What is there is named before it is opened: a socket cannot be opened at all, and opening a
    // FIFO without O_NONBLOCK waits for a writer that may never come.
    auto refused = [&](mode_t mode) {
        if (S_ISDIR(mode)) return failed(EISDIR);
        const std::string text = "not a regular file but " + kind_of(mode);
        return base::make_unexpected(PersistentResourceError(
            PersistentResourceError::Kind::Filesystem,
            InnerError{text, "Custom { kind: InvalidInput, error: \"" + text + "\" }"}));
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return failed(errno);
    if (!S_ISREG(info.st_mode)) return refused(info.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    // Replaced between the look and the open: judged by what was opened.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return refused(info.st_mode);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    return file;
}

std::FILE* open_for_writing(const std::filesystem::path& path) {
    // Private from its first moment: nobody else can open it before it gets the mode it ends
    // with. A name that is taken (a link planted there included) is refused, never followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        (void)::unlink(path.c_str());
        errno = error;
    }
    return file;
}

namespace {

// The process's umask, read without changing it where the system tells it (Linux 4.7 on).
mode_t current_umask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    // Set for a moment to the strictest mask, so that a file another thread makes meanwhile is
    // only ever too private.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

}  // namespace

void keep_access(std::FILE* file, const std::filesystem::path& replaced) {
    const int fd = ::fileno(file);
    struct stat info {};
    if (::stat(replaced.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // Nothing to replace: the mode a new file gets from the umask, as any program makes it.
        (void)::fchmod(fd, 0666 & ~current_umask());
        return;
    }
    // The owner first: a change of owner may clear the set-id bits that the mode then puts back.
    // Only root may give a file away, so for anyone else this keeps the group where it can.
    (void)::fchown(fd, info.st_uid, info.st_gid);
    (void)::fchmod(fd, info.st_mode & 07777);
}

bool sync_file(std::FILE* file) {
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error) return error;
    // The new name reaches the disk with the folder. A folder that cannot be synced leaves the
    // rename done all the same: the file holds the new content, so that is no failure of the write.
    std::filesystem::path folder = to.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
    return {};
}

std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return std::error_code(errno, std::generic_category());
    // A file system without the no-replace rename: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return std::error_code(errno, std::generic_category());
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        (void)::unlink(to.c_str());
        return std::error_code(error, std::generic_category());
    }
    return {};
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                         static_cast<std::uint64_t>(info.st_mtim.tv_nsec)};
}

std::uint64_t current_process_id() {
    return static_cast<std::uint64_t>(::getpid());
}

bool process_may_run(std::uint64_t id) {
    if (id == 0 || id > static_cast<std::uint64_t>(INT32_MAX))
        return true;  // no id of ours: not ours to judge
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace lodex::detail
