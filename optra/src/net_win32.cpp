#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <mutex>

#include <fmt/format.h>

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
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (length > 0 && text != nullptr) {
        error.message.assign(text, length);
        while (!error.message.empty() && (error.message.back() == '\n' || error.message.back() == '\r' ||
                                          error.message.back() == ' ' || error.message.back() == '.'))
            error.message.pop_back();
        LocalFree(text);
    } else {
        error.message = fmt::format("Windows socket error {}", code);
    }
    return error;
}

IoError last_error() { return os_error(WSAGetLastError()); }

std::string endpoint_text(const sockaddr* address) {
    char host[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 a6;
        std::memcpy(&a6, address, sizeof a6);
        inet_ntop(AF_INET6, &a6.sin6_addr, host, sizeof host);
        return fmt::format("[{}]:{}", host, ntohs(a6.sin6_port));
    }
    sockaddr_in a4;
    std::memcpy(&a4, address, sizeof a4);
    inet_ntop(AF_INET, &a4.sin_addr, host, sizeof host);
    return fmt::format("{}:{}", host, ntohs(a4.sin_port));
}

// The header's FIONBIO is an unsigned expression for a signed parameter.
const long kFionbio = static_cast<long>(FIONBIO);

SOCKET socket_of(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

base::Result<std::vector<Endpoint>, IoError> resolve(const std::string& text) {
    ensure_winsock();
    auto split = split_host_port(text);
    if (!split) return base::make_unexpected(split.error());
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (split->literal ? AI_NUMERICHOST : 0);
    addrinfo* list = nullptr;
    std::string port = std::to_string(split->port);
    int rc = getaddrinfo(split->host.c_str(), port.c_str(), &hints, &list);
    if (rc != 0) {
        if (split->literal)
            return base::make_unexpected(custom_error(IoError::Kind::InvalidInput, "invalid socket address"));
        return base::make_unexpected(os_error(rc));
    }
    std::vector<Endpoint> endpoints;
    for (addrinfo* it = list; it != nullptr; it = it->ai_next) {
        Endpoint endpoint;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(it->ai_addr);
        endpoint.storage.assign(bytes, bytes + it->ai_addrlen);
        endpoint.text = endpoint_text(it->ai_addr);
        endpoints.push_back(std::move(endpoint));
    }
    freeaddrinfo(list);
    if (endpoints.empty())
        return base::make_unexpected(custom_error(IoError::Kind::InvalidInput, "could not resolve to any addresses"));
    return endpoints;
}

void TcpStream::close() {
    if (handle_ != -1) closesocket(socket_of(handle_));
    handle_ = -1;
}

base::Result<TcpStream, IoError> TcpStream::connect(const std::vector<Endpoint>& endpoints,
                                                    std::optional<std::chrono::milliseconds> timeout) {
    ensure_winsock();
    IoError last = custom_error(IoError::Kind::InvalidInput, "could not resolve to any addresses");
    for (const Endpoint& endpoint : endpoints) {
        sockaddr_storage address{};
        std::memcpy(&address, endpoint.storage.data(), std::min(endpoint.storage.size(), sizeof address));
        SOCKET s = ::socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) {
            last = last_error();
            continue;
        }
        TcpStream stream(static_cast<std::intptr_t>(s));
        const auto length = static_cast<int>(endpoint.storage.size());
        const auto* target = reinterpret_cast<const sockaddr*>(&address);
        if (!timeout) {
            if (::connect(s, target, length) == 0) return stream;
            last = last_error();
            continue;
        }
        u_long nonblocking = 1;
        ioctlsocket(s, kFionbio, &nonblocking);
        if (::connect(s, target, length) != 0) {
            int code = WSAGetLastError();
            if (code != WSAEWOULDBLOCK) {
                last = os_error(code);
                continue;
            }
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
            if (ready == 0) {
                last = custom_error(IoError::Kind::TimedOut, "connection timed out");
                continue;
            }
            if (ready < 0) {
                last = last_error();
                continue;
            }
            int so_error = 0;
            int so_length = sizeof so_error;
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &so_length);
            if (so_error != 0 || FD_ISSET(s, &failed)) {
                last = os_error(so_error != 0 ? so_error : WSAECONNREFUSED);
                continue;
            }
        }
        nonblocking = 0;
        ioctlsocket(s, kFionbio, &nonblocking);
        return stream;
    }
    return base::make_unexpected(last);
}

namespace detail {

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

IoError receive_timed_out() { return os_error(WSAETIMEDOUT); }

}  // namespace detail

base::Result<std::string, IoError> TcpStream::local_address() const {
    sockaddr_storage address{};
    int length = sizeof address;
    if (getsockname(socket_of(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return base::make_unexpected(last_error());
    return endpoint_text(reinterpret_cast<const sockaddr*>(&address));
}

}  // namespace optra::net
