#include "base/local_socket.hpp"

#include <fmt/format.h>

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

namespace detail {

SocketError write_abandoned(int code, std::optional<std::size_t> sent, std::size_t total) {
    if (sent == 0)
        return SocketError{SocketErrorKind::WouldBlock, code,
                           "the peer has not read for 5 s; write abandoned"};
    const std::string how_much = sent ? fmt::format("after {} of {} bytes", *sent, total)
                                      : fmt::format("with an unknown part of its {} bytes taken", total);
    return SocketError{
        SocketErrorKind::WouldBlock, code,
        fmt::format("the peer has not read for 5 s; write abandoned {}, so the connection sends "
                    "nothing more",
                    how_much),
        true};
}

}  // namespace detail

std::string PeerProcess::text() const {
    std::string out = "process " + std::to_string(id);
    if (!program.empty()) out += " (" + program + ")";
    return out;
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

Result<PeerProcess, SocketError> LocalSocketStream::peer_process() const {
    if (!handle_) return make_unexpected(detail::closed_stream_error());
    return detail::socket_peer_process(*handle_);
}

std::pair<LocalSocketReadHalf, LocalSocketWriteHalf> LocalSocketStream::split() && {
    auto handle = std::move(handle_);
    return {LocalSocketReadHalf(handle), LocalSocketWriteHalf(handle)};
}

}  // namespace base
