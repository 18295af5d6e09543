#pragma once
// Operations each platform file provides on a connection.
#include <optional>

#include "base/local_socket.hpp"

namespace base::detail {

Result<std::size_t, SocketError> socket_read(SocketHandle& handle, std::span<char> buffer);
Result<void, SocketError> socket_write_all(SocketHandle& handle, std::string_view bytes);
Result<void, SocketError> socket_set_nonblocking(SocketHandle& handle, bool nonblocking);
Result<PeerProcess, SocketError> socket_peer_process(SocketHandle& handle);

// A write that gave up after the peer had not read for 5 s, `sent` of its `total` bytes out
// (nothing: not known). Unless none went out it is `cut`, and the caller has already made the
// connection send nothing more.
SocketError write_abandoned(int code, std::optional<std::size_t> sent, std::size_t total);

inline SocketError closed_stream_error() {
    return SocketError{SocketErrorKind::Other, 0, "the socket is not open"};
}

}  // namespace base::detail
