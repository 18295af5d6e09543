#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "net.hpp"

namespace optra::net {

IoError custom_error(IoError::Kind kind, std::string message) {
    IoError error;
    error.kind = kind;
    error.message = std::move(message);
    return error;
}

namespace {

bool looks_like_ipv4(const std::string& host) {
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

}  // namespace

base::Result<HostPort, IoError> split_host_port(const std::string& text) {
    HostPort out;
    std::string port_text;
    if (!text.empty() && text[0] == '[') {
        auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return base::make_unexpected(custom_error(IoError::Kind::InvalidInput, "invalid socket address"));
        out.host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
        out.literal = true;
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string::npos)
            return base::make_unexpected(custom_error(IoError::Kind::InvalidInput, "invalid socket address"));
        out.host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
        out.literal = looks_like_ipv4(out.host);
    }
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (port_text.empty() || ec != std::errc() || ptr != port_text.data() + port_text.size() || value > 65535)
        return base::make_unexpected(custom_error(IoError::Kind::InvalidInput, "invalid port value"));
    out.port = static_cast<std::uint16_t>(value);
    return out;
}

base::Result<std::vector<Endpoint>, IoError> resolve(const std::string& text) {
    detail::start_sockets();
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
        return base::make_unexpected(detail::lookup_failed(rc));
    }
    std::vector<Endpoint> endpoints;
    for (addrinfo* it = list; it != nullptr; it = it->ai_next) {
        Endpoint endpoint;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(it->ai_addr);
        endpoint.storage.assign(bytes, bytes + it->ai_addrlen);
        endpoint.text = detail::endpoint_text(it->ai_addr);
        endpoints.push_back(std::move(endpoint));
    }
    freeaddrinfo(list);
    if (endpoints.empty())
        return base::make_unexpected(
            custom_error(IoError::Kind::InvalidInput, "could not resolve to any addresses"));
    return endpoints;
}

base::Result<TcpStream, IoError> TcpStream::connect(const std::vector<Endpoint>& endpoints,
                                                    std::optional<std::chrono::milliseconds> timeout) {
    detail::start_sockets();
    IoError last = custom_error(IoError::Kind::InvalidInput, "could not resolve to any addresses");
    for (const Endpoint& endpoint : endpoints) {
        auto stream = connect_one(endpoint, timeout);
        if (stream) return stream;
        last = stream.error();
    }
    return base::make_unexpected(last);
}

namespace detail {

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

}  // namespace detail

// The handle's owner moves with it; closing is the platform's (net_posix / net_win32).
TcpStream::TcpStream(TcpStream&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

TcpStream::~TcpStream() {
    close();
}

base::Result<std::size_t, IoError> TcpStream::receive(std::span<std::uint8_t> buffer,
                                                      std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        auto ready =
            detail::wait_readable(handle_, static_cast<int>(std::clamp<decltype(left)>(left, 0, 0x7fffffff)));
        if (!ready) {
            if (ready.error().kind == IoError::Kind::Interrupted) continue;  // a signal: wait out the rest
            return base::make_unexpected(ready.error());
        }
        if (!*ready) return base::make_unexpected(detail::receive_timed_out());
        return detail::receive_now(handle_, buffer);
    }
}

}  // namespace optra::net
