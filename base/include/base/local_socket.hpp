#pragma once
// The local socket between the renderer and the UI app: a named pipe on Windows, a Unix stream
// socket on Linux. Both ends are restricted to the current user: on Linux the socket lives in a
// 0700 folder and each side checks the other's uid (SO_PEERCRED); on Windows the pipe's security
// descriptor grants only the current user, remote clients are rejected, and the client checks
// the user of the server's process (the pipe's name is the whole machine's).
//
// The wire carries bytes only; message boundaries are found with base/json_stream.hpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace base {

// How a caller should react to a failed operation: the peer is gone (or going), nothing is
// waiting right now, or anything else.
enum class SocketErrorKind { BrokenPipe, WouldBlock, Other };

std::string_view socket_error_kind_name(SocketErrorKind kind);

struct SocketError {
    SocketErrorKind kind = SocketErrorKind::Other;
    int code = 0;         // errno or GetLastError(); 0 when the error is not the system's
    std::string message;  // readable text, the system's own where there is one
    // A write gave up after part of its bytes went out: the connection sends nothing more, so
    // the peer never reads the cut text joined to a later one. Its owner should end it.
    bool cut = false;
};

// The process at the other end of a connection, as the system names it.
struct PeerProcess {
    std::uint32_t id = 0;
    std::string program;  // the path of its program; empty when it cannot be read

    // "process 4242 (/usr/bin/skydeck)", or "process 4242" without the program.
    std::string text() const;
};

// Where the socket is reached. Linux: the file `$XDG_RUNTIME_DIR/<name>`; when XDG_RUNTIME_DIR
// is unset or not absolute, `${TMPDIR:-/tmp}/nuvikxr-<uid>/<name>`. Windows: `\\.\pipe\<name>`.
class LocalSocketName {
  public:
    // Fails for a name that cannot form a path: one holding a NUL ("invalid named pipe path: "
    // on Windows), a '/' on Linux, or a path too long for a Unix socket.
    static Result<LocalSocketName, SocketError> resolve(std::string_view name);

    const std::string& path() const { return path_; }
    // The folder that holds the socket file (Linux); empty on Windows.
    const std::string& folder() const { return folder_; }

  private:
    LocalSocketName(std::string path, std::string folder)
        : path_(std::move(path)), folder_(std::move(folder)) {}
    std::string path_;
    std::string folder_;
};

namespace detail {
// One connection (file descriptor or pipe handle); closed when its last owner goes.
struct SocketHandle;
}  // namespace detail

class LocalSocketReadHalf {
  public:
    LocalSocketReadHalf() = default;
    // Reads what is waiting, up to buffer.size() bytes: n > 0 bytes read; 0 only for an empty
    // buffer. Nothing waiting in non-blocking mode: WouldBlock. Peer gone: BrokenPipe.
    Result<std::size_t, SocketError> read(std::span<char> buffer);
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    friend class LocalSocketStream;
    explicit LocalSocketReadHalf(std::shared_ptr<detail::SocketHandle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<detail::SocketHandle> handle_;
};

class LocalSocketWriteHalf {
  public:
    LocalSocketWriteHalf() = default;
    // Writes every byte, in one call of the system where it can. Never raises SIGPIPE; a peer
    // that is gone gives BrokenPipe. In non-blocking mode it waits for room, at most 5 s
    // without progress (then WouldBlock). When part of the bytes may have gone out by then, the
    // connection sends nothing more (the error says `cut`): Linux shuts its sending side, so
    // the peer reads the end right after the cut bytes. A pipe does not tell how much of a
    // write given up on was read, so on Windows every write that gives up is cut: later writes
    // fail, and the peer sees the end when the connection is closed.
    Result<void, SocketError> write_all(std::string_view bytes);
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    friend class LocalSocketStream;
    explicit LocalSocketWriteHalf(std::shared_ptr<detail::SocketHandle> handle)
        : handle_(std::move(handle)) {}
    std::shared_ptr<detail::SocketHandle> handle_;
};

class LocalSocketStream {
  public:
    LocalSocketStream() = default;

    // Opens the client end; refuses a server of another user (Windows: also one whose process's
    // user cannot be told). Windows: when every pipe instance is busy, waits for a free one for
    // the server's default time-out and tries again.
    static Result<LocalSocketStream, SocketError> connect(const LocalSocketName& name);

    // Non-blocking reads return WouldBlock instead of waiting; applies to both halves.
    Result<void, SocketError> set_nonblocking(bool nonblocking);
    Result<std::size_t, SocketError> read(std::span<char> buffer);
    Result<void, SocketError> write_all(std::string_view bytes);

    // Who is at the other end: SO_PEERCRED on Linux; on Windows the pipe's client process for a
    // server's stream, its server process for a client's.
    Result<PeerProcess, SocketError> peer_process() const;

    // Two halves sharing the connection, usable from two threads at once; the connection
    // closes when both are gone. Leaves this stream empty.
    std::pair<LocalSocketReadHalf, LocalSocketWriteHalf> split() &&;

    explicit operator bool() const { return handle_ != nullptr; }

  private:
    friend class LocalSocketListener;
    explicit LocalSocketStream(std::shared_ptr<detail::SocketHandle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<detail::SocketHandle> handle_;
};

// The server end. Serves any number of clients, one stream each.
class LocalSocketListener {
  public:
    LocalSocketListener();
    ~LocalSocketListener();
    LocalSocketListener(LocalSocketListener&&) noexcept;
    LocalSocketListener& operator=(LocalSocketListener&&) noexcept;
    LocalSocketListener(const LocalSocketListener&) = delete;
    LocalSocketListener& operator=(const LocalSocketListener&) = delete;

    // Linux: creates the folder (0700) when missing and refuses one that is not a private folder
    // of this user; replaces a stale socket file of this user that nobody listens on; fails when
    // a server is already listening. A server holds a lock on "<socket>.lock" while it listens,
    // so that another one finds the name taken without connecting to it (a connection would
    // reach the first one's accept loop). Both files are removed again by the destructor.
    // Windows: creates the first pipe instance (failing when the name is taken) for this user
    // only, local clients only.
    static Result<LocalSocketListener, SocketError> bind(const LocalSocketName& name);

    Result<void, SocketError> set_nonblocking(bool nonblocking);
    // The next client's stream (in blocking mode, whatever it was set to here). Clients of other
    // users are closed at once and logged, never returned. Non-blocking and nobody waiting:
    // WouldBlock.
    Result<LocalSocketStream, SocketError> accept();

    explicit operator bool() const { return state_ != nullptr; }

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace base
