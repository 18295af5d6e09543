#pragma once
// The few socket calls of the tests' TCP server, POSIX form.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace test_socket {

using Handle = int;
constexpr Handle kInvalid = -1;

inline Handle open_tcp() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
inline void close(Handle h) {
    ::close(h);
}
inline void send_bytes(Handle h, const std::uint8_t* data, std::size_t size) {
    ::send(h, data, size, MSG_NOSIGNAL);
}
// Wakes a thread blocked in accept(); the handle stays valid until close().
inline Handle interrupt_accept(Handle h) {
    ::shutdown(h, SHUT_RDWR);
    return h;
}

}  // namespace test_socket
