// Unix stream sockets in a private folder, peers checked by uid.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "base/local_socket.hpp"
#include "base/log.hpp"
#include "local_socket_detail.hpp"

namespace base {

namespace detail {

struct SocketHandle {
    explicit SocketHandle(int descriptor) : fd(descriptor) {}
    ~SocketHandle() { ::close(fd); }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    int fd;
};

}  // namespace detail

namespace {

constexpr std::string_view kLogTarget = "base::local_socket";
constexpr int kWriteStallMs = 5000;

std::string os_text(int code) {
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not be in `buffer`.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", text, code);
}

SocketErrorKind kind_of(int code) {
    switch (code) {
        case EPIPE:
        case ECONNRESET:
        case ENOTCONN:
        case ESHUTDOWN: return SocketErrorKind::BrokenPipe;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return SocketErrorKind::WouldBlock;
        default: return SocketErrorKind::Other;
    }
}

SocketError os_error(int code) {
    return SocketError{kind_of(code), code, os_text(code)};
}

SocketError os_error(int code, std::string_view context) {
    return SocketError{kind_of(code), code, fmt::format("{}: {}", context, os_text(code))};
}

SocketError plain_error(std::string message) {
    return SocketError{SocketErrorKind::Other, 0, std::move(message)};
}

Result<sockaddr_un, SocketError> address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return make_unexpected(plain_error("socket path too long: " + path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

int new_socket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int connect_fd(int fd, const sockaddr_un& address) {
    while (true) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

Result<ucred, SocketError> peer_credentials(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return make_unexpected(os_error(errno, "reading the peer's credentials"));
    return credentials;
}

Result<uid_t, SocketError> peer_uid(int fd) {
    auto credentials = peer_credentials(fd);
    if (!credentials) return make_unexpected(credentials.error());
    return credentials->uid;
}

Result<void, SocketError> set_fd_nonblocking(int fd, bool nonblocking) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return make_unexpected(os_error(errno));
    int wanted = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) != 0) return make_unexpected(os_error(errno));
    return {};
}

std::string runtime_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    // No usable runtime folder: a folder of our own in the temporary folder, as tmux does; its
    // owner and mode are checked before a server binds in it.
    const char* temp = std::getenv("TMPDIR");
    std::string base = (temp != nullptr && temp[0] == '/') ? temp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return fmt::format("{}/nuvikxr-{}", base, ::geteuid());
}

// The folder must be a directory of this user that nobody else can enter.
Result<void, SocketError> ensure_private_folder(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT) return make_unexpected(os_error(errno, "socket folder " + folder));
        // Parents as needed (an XDG_RUNTIME_DIR that is not there yet), the last one private.
        for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
             slash = folder.find('/', slash + 1)) {
            std::string parent = folder.substr(0, slash);
            if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
                return make_unexpected(os_error(errno, "creating " + parent));
        }
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return make_unexpected(os_error(errno, "creating socket folder " + folder));
        if (::lstat(folder.c_str(), &info) != 0)
            return make_unexpected(os_error(errno, "socket folder " + folder));
    }
    if (!S_ISDIR(info.st_mode))
        return make_unexpected(plain_error(fmt::format("socket folder {} is not a folder", folder)));
    if (info.st_uid != ::geteuid())
        return make_unexpected(plain_error(fmt::format("socket folder {} belongs to uid {}, not to uid {}",
                                                       folder, info.st_uid, ::geteuid())));
    if ((info.st_mode & 077) != 0)
        return make_unexpected(
            plain_error(fmt::format("socket folder {} is open to other users (mode {:o}); it must be 0700",
                                    folder, info.st_mode & 07777)));
    return {};
}

}  // namespace

// ---- names ----

Result<LocalSocketName, SocketError> LocalSocketName::resolve(std::string_view name) {
    std::string folder = runtime_folder();
    std::string path = folder + "/" + std::string(name);
    if (name.empty() || name.find('\0') != std::string_view::npos ||
        name.find('/') != std::string_view::npos || name == "." || name == "..")
        return make_unexpected(plain_error("invalid socket path: " + path));
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        return make_unexpected(plain_error("socket path too long: " + path));
    return LocalSocketName(std::move(path), std::move(folder));
}

// ---- connections ----

namespace detail {

Result<std::size_t, SocketError> socket_read(SocketHandle& handle, std::span<char> buffer) {
    if (buffer.empty()) return std::size_t{0};
    while (true) {
        ssize_t got = ::recv(handle.fd, buffer.data(), buffer.size(), 0);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got == 0)  // end of stream: the same class as a Windows pipe whose other end closed
            return make_unexpected(
                SocketError{SocketErrorKind::BrokenPipe, 0, "the peer closed the connection"});
        if (errno == EINTR) continue;
        return make_unexpected(os_error(errno));
    }
}

namespace {

// The peer has not read for kWriteStallMs. Bytes of a text that went out without the rest would
// be read as the start of the next text: after them the connection sends nothing more, and the
// peer reads its end right there.
SocketError give_up(SocketHandle& handle, std::size_t sent, std::size_t total) {
    if (sent > 0) ::shutdown(handle.fd, SHUT_WR);
    return write_abandoned(EAGAIN, std::optional<std::size_t>(sent), total);
}

}  // namespace

Result<void, SocketError> socket_write_all(SocketHandle& handle, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // MSG_NOSIGNAL: a reader that went away gives EPIPE, never a SIGPIPE death.
        ssize_t sent = ::send(handle.fd, data, left, MSG_NOSIGNAL);
        if (sent >= 0) {
            data += sent;
            left -= static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd waiting{handle.fd, POLLOUT, 0};
            int ready = ::poll(&waiting, 1, kWriteStallMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return make_unexpected(os_error(errno));
            if (ready == 0) return make_unexpected(give_up(handle, bytes.size() - left, bytes.size()));
            continue;
        }
        return make_unexpected(os_error(errno));
    }
    return {};
}

Result<void, SocketError> socket_set_nonblocking(SocketHandle& handle, bool nonblocking) {
    return set_fd_nonblocking(handle.fd, nonblocking);
}

Result<PeerProcess, SocketError> socket_peer_process(SocketHandle& handle) {
    auto credentials = peer_credentials(handle.fd);
    if (!credentials) return make_unexpected(credentials.error());
    PeerProcess peer;
    peer.id = static_cast<std::uint32_t>(credentials->pid);
    // Readable for a process of the same user, which every peer here is.
    char path[4096];
    const std::string link = fmt::format("/proc/{}/exe", credentials->pid);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path)
        peer.program.assign(path, static_cast<std::size_t>(length));
    return peer;
}

}  // namespace detail

Result<LocalSocketStream, SocketError> LocalSocketStream::connect(const LocalSocketName& name) {
    auto address = address_of(name.path());
    if (!address) return make_unexpected(address.error());
    int fd = new_socket();
    if (fd < 0) return make_unexpected(os_error(errno));
    auto handle = std::make_shared<detail::SocketHandle>(fd);
    if (int code = connect_fd(fd, *address); code != 0)
        return make_unexpected(os_error(code, "connecting to " + name.path()));
    auto uid = peer_uid(fd);
    if (!uid) return make_unexpected(uid.error());
    if (*uid != ::geteuid())
        return make_unexpected(plain_error(fmt::format(
            "refused the server at {}: it runs as uid {}, not as uid {}", name.path(), *uid, ::geteuid())));
    return LocalSocketStream(std::move(handle));
}

// ---- listener ----

struct LocalSocketListener::State {
    State(int descriptor, int lock_descriptor, std::string socket_path, dev_t device_id, ino_t inode_id)
        : fd(descriptor),
          lock(lock_descriptor),
          path(std::move(socket_path)),
          device(device_id),
          inode(inode_id) {}
    ~State() {
        // Remove the socket file only while it is still ours: a later server may have replaced it.
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode)
            ::unlink(path.c_str());
        ::close(fd);
        // The lock file goes while it is still held, so the next server makes its own.
        ::unlink(lock_path(path).c_str());
        ::close(lock);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    static std::string lock_path(const std::string& socket_path) { return socket_path + ".lock"; }

    int fd;
    int lock;  // holds the name while this server listens
    std::string path;
    dev_t device;
    ino_t inode;
};

LocalSocketListener::LocalSocketListener() = default;
LocalSocketListener::~LocalSocketListener() = default;
LocalSocketListener::LocalSocketListener(LocalSocketListener&&) noexcept = default;
LocalSocketListener& LocalSocketListener::operator=(LocalSocketListener&&) noexcept = default;

namespace {

// The name is a server's while it holds a lock on "<socket>.lock" beside it. Another server finds
// it taken without connecting to the socket: a connection would reach the first server's accept
// loop as a client. The lock goes with the process that holds it, so a socket file whose lock is
// free was left by a server that died.
Result<int, SocketError> claim_name(const std::string& path) {
    const std::string lock_path = LocalSocketListener::State::lock_path(path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return make_unexpected(os_error(errno, "opening " + lock_path));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK)
                return make_unexpected(
                    plain_error(fmt::format("another server is already listening on {}", path)));
            return make_unexpected(os_error(code, "locking " + lock_path));
        }
        // Still the file of that name: a server that was ending may have removed it meanwhile.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::lstat(lock_path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    return make_unexpected(plain_error("cannot take the lock " + lock_path));
}

// A socket file left behind by a server that died: ours, a socket, and nobody answering. Only a
// server that takes no lock (an earlier build) can still be listening there, so only then is a
// connection tried.
Result<void, SocketError> remove_stale_socket(const std::string& path, const sockaddr_un& address) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        return make_unexpected(os_error(errno, path));
    }
    if (!S_ISSOCK(info.st_mode))
        return make_unexpected(
            plain_error(fmt::format("{} exists and is not a socket; left in place", path)));
    if (info.st_uid != ::geteuid())
        return make_unexpected(
            plain_error(fmt::format("{} belongs to uid {}; left in place", path, info.st_uid)));
    int probe = new_socket();
    if (probe < 0) return make_unexpected(os_error(errno));
    int code = connect_fd(probe, address);
    ::close(probe);
    if (code == 0)
        return make_unexpected(plain_error(fmt::format("another server is already listening on {}", path)));
    if (code != ECONNREFUSED) return make_unexpected(os_error(code, "probing " + path));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return make_unexpected(os_error(errno, "removing stale socket " + path));
    log::info(kLogTarget, "removed the stale socket {}", path);
    return {};
}

}  // namespace

Result<LocalSocketListener, SocketError> LocalSocketListener::bind(const LocalSocketName& name) {
    if (auto folder = ensure_private_folder(name.folder()); !folder) return make_unexpected(folder.error());
    auto address = address_of(name.path());
    if (!address) return make_unexpected(address.error());

    auto lock = claim_name(name.path());
    if (!lock) return make_unexpected(lock.error());
    int fd = new_socket();
    if (fd < 0) {
        const int code = errno;
        ::close(*lock);
        return make_unexpected(os_error(code));
    }
    auto close_on_error = [fd, lock = *lock](SocketError error) {
        ::close(fd);
        ::close(lock);
        return make_unexpected(std::move(error));
    };
    auto bind_fd = [&] {
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 ? 0 : errno;
    };
    int code = bind_fd();
    if (code == EADDRINUSE) {
        if (auto removed = remove_stale_socket(name.path(), *address); !removed)
            return close_on_error(removed.error());
        code = bind_fd();
    }
    if (code != 0) return close_on_error(os_error(code, "binding " + name.path()));
    // The folder already keeps others out; the file's own mode says the same.
    ::chmod(name.path().c_str(), 0600);
    struct stat info {};
    if (::lstat(name.path().c_str(), &info) != 0) return close_on_error(os_error(errno, name.path()));
    if (::listen(fd, 16) != 0) {
        int listen_code = errno;
        ::unlink(name.path().c_str());
        return close_on_error(os_error(listen_code, "listening on " + name.path()));
    }
    LocalSocketListener listener;
    listener.state_ = std::make_unique<State>(fd, *lock, name.path(), info.st_dev, info.st_ino);
    return listener;
}

Result<void, SocketError> LocalSocketListener::set_nonblocking(bool nonblocking) {
    if (!state_) return make_unexpected(detail::closed_stream_error());
    return set_fd_nonblocking(state_->fd, nonblocking);
}

Result<LocalSocketStream, SocketError> LocalSocketListener::accept() {
    if (!state_) return make_unexpected(detail::closed_stream_error());
    while (true) {
        // Accepted sockets start in blocking mode whatever the listener's mode is.
        int fd = ::accept4(state_->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return make_unexpected(os_error(errno));
        }
        auto handle = std::make_shared<detail::SocketHandle>(fd);
        auto uid = peer_uid(fd);
        if (!uid) {
            log::warn(kLogTarget, "refused a client on {}: {}", state_->path, uid.error().message);
            continue;
        }
        if (*uid != ::geteuid()) {
            log::warn(kLogTarget, "refused a client of uid {} on {}", *uid, state_->path);
            continue;
        }
        return LocalSocketStream(std::move(handle));
    }
}

}  // namespace base
