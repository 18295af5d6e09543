#include <algorithm>
#include <charconv>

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

// The handle's owner moves with it; closing is the platform's (net_posix / net_win32).
TcpStream::TcpStream(TcpStream&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

TcpStream::~TcpStream() { close(); }

base::Result<std::size_t, IoError> TcpStream::receive(std::span<std::uint8_t> buffer,
                                                      std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        auto ready = detail::wait_readable(handle_, static_cast<int>(std::clamp<decltype(left)>(left, 0, 0x7fffffff)));
        if (!ready) {
            if (ready.error().kind == IoError::Kind::Interrupted) continue;  // a signal: wait out the rest
            return base::make_unexpected(ready.error());
        }
        if (!*ready) return base::make_unexpected(detail::receive_timed_out());
        return detail::receive_now(handle_, buffer);
    }
}

}  // namespace optra::net
