#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "net.hpp"

namespace optra::net {

namespace {

IoError::Kind kind_of(int code) {
    switch (code) {
        case ECONNREFUSED: return IoError::Kind::ConnectionRefused;
        case ECONNRESET: return IoError::Kind::ConnectionReset;
        case ECONNABORTED: return IoError::Kind::ConnectionAborted;
        case ENOTCONN: return IoError::Kind::NotConnected;
        case EADDRINUSE: return IoError::Kind::AddrInUse;
        case EADDRNOTAVAIL: return IoError::Kind::AddrNotAvailable;
        case ENETUNREACH: return IoError::Kind::NetworkUnreachable;
        case EHOSTUNREACH: return IoError::Kind::HostUnreachable;
        case ETIMEDOUT: return IoError::Kind::TimedOut;
        case EAGAIN: return IoError::Kind::WouldBlock;
        case EINTR: return IoError::Kind::Interrupted;
        case EINVAL: return IoError::Kind::InvalidInput;
        default: return IoError::Kind::Other;
    }
}

IoError os_error(int code) {
    IoError error;
    error.kind = kind_of(code);
    error.os_code = code;
    error.message = std::strerror(code);
    return error;
}

int fd_of(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

void TcpStream::close() {
    if (handle_ >= 0) ::close(fd_of(handle_));
    handle_ = -1;
}

base::Result<TcpStream, IoError> TcpStream::connect_one(const Endpoint& endpoint,
                                                        std::optional<std::chrono::milliseconds> timeout) {
    sockaddr_storage address{};
    std::memcpy(&address, endpoint.storage.data(), std::min(endpoint.storage.size(), sizeof address));
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::make_unexpected(os_error(errno));
    TcpStream stream(fd);
    const auto length = static_cast<socklen_t>(endpoint.storage.size());
    const auto* target = reinterpret_cast<const sockaddr*>(&address);
    if (!timeout) {
        int rc;
        do rc = ::connect(fd, target, length);
        while (rc < 0 && errno == EINTR);
        if (rc == 0) return stream;
        return base::make_unexpected(os_error(errno));
    }
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, target, length);
    if (rc < 0 && errno != EINPROGRESS) return base::make_unexpected(os_error(errno));
    if (rc < 0) {
        pollfd waiting{fd, POLLOUT, 0};
        int ready;
        do ready = ::poll(&waiting, 1, static_cast<int>(timeout->count()));
        while (ready < 0 && errno == EINTR);
        if (ready == 0)
            return base::make_unexpected(custom_error(IoError::Kind::TimedOut, "connection timed out"));
        if (ready < 0) return base::make_unexpected(os_error(errno));
        int so_error = 0;
        socklen_t so_length = sizeof so_error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &so_length);
        if (so_error != 0) return base::make_unexpected(os_error(so_error));
    }
    ::fcntl(fd, F_SETFL, flags);
    return stream;
}

namespace detail {

void start_sockets() {}

IoError lookup_failed(int code) {
    return custom_error(IoError::Kind::Other,
                        fmt::format("failed to lookup address information: {}", gai_strerror(code)));
}

base::Result<bool, IoError> wait_readable(std::intptr_t handle, int timeout_ms) {
    pollfd waiting{fd_of(handle), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, timeout_ms);
    if (ready < 0) return base::make_unexpected(os_error(errno));
    return ready > 0;
}

base::Result<std::size_t, IoError> receive_now(std::intptr_t handle, std::span<std::uint8_t> buffer) {
    ssize_t n;
    do n = ::recv(fd_of(handle), buffer.data(), buffer.size(), 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) return base::make_unexpected(os_error(errno));
    return static_cast<std::size_t>(n);
}

IoError receive_timed_out() {
    return os_error(EAGAIN);
}

}  // namespace detail

base::Result<std::string, IoError> TcpStream::local_address() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_of(handle_), reinterpret_cast<sockaddr*>(&address), &length) < 0)
        return base::make_unexpected(os_error(errno));
    return detail::endpoint_text(reinterpret_cast<const sockaddr*>(&address));
}

}  // namespace optra::net
