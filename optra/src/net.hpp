#pragma once
// A TCP client stream for the network families, with the platform's sockets behind it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "optra/driver.hpp"

struct sockaddr;

namespace optra::net {

// A resolved socket address in the platform's own form.
struct Endpoint {
    std::vector<std::uint8_t> storage;  // sockaddr bytes
    std::string text;                   // "1.2.3.4:5" or "[::1]:5"
};

struct HostPort {
    std::string host;  // without brackets
    std::uint16_t port = 0;
    bool literal = false;  // an IP literal, used without the name service
};

// "host:port", "1.2.3.4:5" or "[::1]:5"; InvalidInput errors for a missing or bad port.
base::Result<HostPort, IoError> split_host_port(const std::string& text);

base::Result<std::vector<Endpoint>, IoError> resolve(const std::string& text);

class TcpStream {
  public:
    TcpStream() = default;
    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;
    ~TcpStream();

    // Connects to each address in turn; the last connect error when none answers.
    static base::Result<TcpStream, IoError> connect(const std::vector<Endpoint>& endpoints,
                                                    std::optional<std::chrono::milliseconds> timeout);

    // Waits up to `timeout` for data (poll, WSAPoll on Windows), then receives once. 0 bytes: the
    // peer closed the stream; no data in time is an error with is_timeout(). The socket's own
    // receive time-out is never used: on Windows a receive that it ended leaves the socket in an
    // undefined state, and the readers go on reading after a time-out.
    base::Result<std::size_t, IoError> receive(std::span<std::uint8_t> buffer,
                                               std::chrono::milliseconds timeout);
    base::Result<std::string, IoError> local_address() const;
    void close();

  private:
    explicit TcpStream(std::intptr_t handle) : handle_(handle) {}
    // One address, with the platform's sockets.
    static base::Result<TcpStream, IoError> connect_one(const Endpoint& endpoint,
                                                        std::optional<std::chrono::milliseconds> timeout);
    std::intptr_t handle_ = -1;
};

IoError custom_error(IoError::Kind kind, std::string message);

// The platform's halves of resolve, TcpStream::connect and TcpStream::receive.
namespace detail {
// The platform's sockets are ready for use (Winsock is started once).
void start_sockets();
// A failed name lookup of getaddrinfo, in the platform's own words.
IoError lookup_failed(int code);
// "1.2.3.4:5" or "[::1]:5", the same on both platforms.
std::string endpoint_text(const sockaddr* address);
// True when data (or the peer's close) waits; false when `timeout_ms` passed first.
base::Result<bool, IoError> wait_readable(std::intptr_t handle, int timeout_ms);
base::Result<std::size_t, IoError> receive_now(std::intptr_t handle, std::span<std::uint8_t> buffer);
// What a receive that got nothing in its time reports, in the platform's own words.
IoError receive_timed_out();
}  // namespace detail

}  // namespace optra::net
