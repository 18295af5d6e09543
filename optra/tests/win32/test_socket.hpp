#pragma once
// The few socket calls of the tests' TCP server, Winsock form.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>
#include <cstdint>

namespace test_socket {

using Handle = SOCKET;
constexpr Handle kInvalid = INVALID_SOCKET;

inline Handle open_tcp() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : kInvalid;
}
inline void close(Handle h) {
    ::closesocket(h);
}
inline void send_bytes(Handle h, const std::uint8_t* data, std::size_t size) {
    ::send(h, reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
}
// Winsock's shutdown() does not wake accept() on a listening socket; closing it does.
inline Handle interrupt_accept(Handle h) {
    ::closesocket(h);
    return kInvalid;
}

}  // namespace test_socket
