#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "base/text_win32.hpp"
#include "net.hpp"

namespace optra::net {

namespace {

void ensure_winsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

IoError::Kind kind_of(int code) {
    switch (code) {
        case WSAECONNREFUSED: return IoError::Kind::ConnectionRefused;
        case WSAECONNRESET: return IoError::Kind::ConnectionReset;
        case WSAECONNABORTED: return IoError::Kind::ConnectionAborted;
        case WSAENOTCONN: return IoError::Kind::NotConnected;
        case WSAEADDRINUSE: return IoError::Kind::AddrInUse;
        case WSAEADDRNOTAVAIL: return IoError::Kind::AddrNotAvailable;
        case WSAENETUNREACH: return IoError::Kind::NetworkUnreachable;
        case WSAEHOSTUNREACH: return IoError::Kind::HostUnreachable;
        case WSAETIMEDOUT: return IoError::Kind::TimedOut;
        case WSAEWOULDBLOCK: return IoError::Kind::WouldBlock;
        case WSAEINTR: return IoError::Kind::Interrupted;
        case WSAEINVAL: return IoError::Kind::InvalidInput;
        default: return IoError::Kind::Other;
    }
}

IoError os_error(int code) {
    IoError error;
    error.kind = kind_of(code);
    error.os_code = code;
    error.message = base::win32::system_message(static_cast<unsigned long>(code));
    if (!error.message.empty() && error.message.back() == '.') error.message.pop_back();
    if (error.message.empty()) error.message = fmt::format("Windows socket error {}", code);
    return error;
}

IoError last_error() {
    return os_error(WSAGetLastError());
}

// The header's FIONBIO is an unsigned expression for a signed parameter.
const long kFionbio = static_cast<long>(FIONBIO);

SOCKET socket_of(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

}  // namespace

void TcpStream::close() {
    if (handle_ != -1) closesocket(socket_of(handle_));
    handle_ = -1;
}

base::Result<TcpStream, IoError> TcpStream::connect_one(const Endpoint& endpoint,
                                                        std::optional<std::chrono::milliseconds> timeout) {
    sockaddr_storage address{};
    std::memcpy(&address, endpoint.storage.data(), std::min(endpoint.storage.size(), sizeof address));
    SOCKET s = ::socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return base::make_unexpected(last_error());
    TcpStream stream(static_cast<std::intptr_t>(s));
    const auto length = static_cast<int>(endpoint.storage.size());
    const auto* target = reinterpret_cast<const sockaddr*>(&address);
    if (!timeout) {
        if (::connect(s, target, length) == 0) return stream;
        return base::make_unexpected(last_error());
    }
    u_long nonblocking = 1;
    ioctlsocket(s, kFionbio, &nonblocking);
    if (::connect(s, target, length) != 0) {
        int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK) return base::make_unexpected(os_error(code));
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval tv{};
        tv.tv_sec = static_cast<long>(timeout->count() / 1000);
        tv.tv_usec = static_cast<long>((timeout->count() % 1000) * 1000);
        int ready = select(0, nullptr, &writable, &failed, &tv);
        if (ready == 0)
            return base::make_unexpected(custom_error(IoError::Kind::TimedOut, "connection timed out"));
        if (ready < 0) return base::make_unexpected(last_error());
        int so_error = 0;
        int so_length = sizeof so_error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &so_length);
        if (so_error != 0 || FD_ISSET(s, &failed))
            return base::make_unexpected(os_error(so_error != 0 ? so_error : WSAECONNREFUSED));
    }
    nonblocking = 0;
    ioctlsocket(s, kFionbio, &nonblocking);
    return stream;
}

namespace detail {

void start_sockets() {
    ensure_winsock();
}

IoError lookup_failed(int code) {
    return os_error(code);
}

base::Result<bool, IoError> wait_readable(std::intptr_t handle, int timeout_ms) {
    WSAPOLLFD waiting{};
    waiting.fd = socket_of(handle);
    waiting.events = POLLRDNORM;
    const int ready = WSAPoll(&waiting, 1, timeout_ms);
    if (ready == SOCKET_ERROR) return base::make_unexpected(last_error());
    return ready > 0;
}

base::Result<std::size_t, IoError> receive_now(std::intptr_t handle, std::span<std::uint8_t> buffer) {
    const int wanted = buffer.size() > 0x7fffffff ? 0x7fffffff : static_cast<int>(buffer.size());
    int n = recv(socket_of(handle), reinterpret_cast<char*>(buffer.data()), wanted, 0);
    if (n == SOCKET_ERROR) return base::make_unexpected(last_error());
    return static_cast<std::size_t>(n);
}

IoError receive_timed_out() {
    return os_error(WSAETIMEDOUT);
}

}  // namespace detail

base::Result<std::string, IoError> TcpStream::local_address() const {
    sockaddr_storage address{};
    int length = sizeof address;
    if (getsockname(socket_of(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return base::make_unexpected(last_error());
    return detail::endpoint_text(reinterpret_cast<const sockaddr*>(&address));
}

}  // namespace optra::net
