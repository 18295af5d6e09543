#pragma once
// Operations each platform file provides on a connection.
#include "base/local_socket.hpp"

namespace base::detail {

Result<std::size_t, SocketError> socket_read(SocketHandle& handle, std::span<char> buffer);
Result<void, SocketError> socket_write_all(SocketHandle& handle, std::string_view bytes);
Result<void, SocketError> socket_set_nonblocking(SocketHandle& handle, bool nonblocking);

inline SocketError closed_stream_error() {
    return SocketError{SocketErrorKind::Other, 0, "the socket is not open"};
}

}  // namespace base::detail
