#include "base/local_socket.hpp"

#include "local_socket_detail.hpp"

namespace base {

std::string_view socket_error_kind_name(SocketErrorKind kind) {
    switch (kind) {
        case SocketErrorKind::BrokenPipe: return "BrokenPipe";
        case SocketErrorKind::WouldBlock: return "WouldBlock";
        case SocketErrorKind::Other: return "Other";
    }
    return "Other";
}

Result<std::size_t, SocketError> LocalSocketReadHalf::read(std::span<char> buffer) {
    if (!handle_) return make_unexpected(detail::closed_stream_error());
    return detail::socket_read(*handle_, buffer);
}

Result<void, SocketError> LocalSocketWriteHalf::write_all(std::string_view bytes) {
    if (!handle_) return make_unexpected(detail::closed_stream_error());
    return detail::socket_write_all(*handle_, bytes);
}

Result<void, SocketError> LocalSocketStream::set_nonblocking(bool nonblocking) {
    if (!handle_) return make_unexpected(detail::closed_stream_error());
    return detail::socket_set_nonblocking(*handle_, nonblocking);
}

Result<std::size_t, SocketError> LocalSocketStream::read(std::span<char> buffer) {
    if (!handle_) return make_unexpected(detail::closed_stream_error());
    return detail::socket_read(*handle_, buffer);
}

Result<void, SocketError> LocalSocketStream::write_all(std::string_view bytes) {
    if (!handle_) return make_unexpected(detail::closed_stream_error());
    return detail::socket_write_all(*handle_, bytes);
}

std::pair<LocalSocketReadHalf, LocalSocketWriteHalf> LocalSocketStream::split() && {
    auto handle = std::move(handle_);
    return {LocalSocketReadHalf(handle), LocalSocketWriteHalf(handle)};
}

}  // namespace base
