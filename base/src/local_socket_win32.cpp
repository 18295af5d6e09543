// Named pipes for the current user only, local clients only. Handles are opened for overlapped
// I/O so that one thread can wait in a read while another writes; every operation waits for its
// own completion, so callers see plain blocking or non-blocking calls.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <atomic>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/local_socket.hpp"
#include "base/log.hpp"
#include "base/text_win32.hpp"
#include "local_socket_detail.hpp"

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

namespace base {

namespace detail {

struct SocketHandle {
    SocketHandle(HANDLE pipe_handle, bool server) : pipe(pipe_handle), server_end(server) {}
    ~SocketHandle() { CloseHandle(pipe); }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    HANDLE pipe;
    bool server_end;  // a server's instance, not a client's end
    std::atomic<bool> nonblocking{false};
    // A write was cut off: nothing more is written here (a pipe has no half-close).
    std::atomic<bool> write_ended{false};
};

}  // namespace detail

namespace {

constexpr std::string_view kLogTarget = "base::local_socket";
constexpr DWORD kPipeBufferSize = 64 * 1024;
constexpr DWORD kWriteStallMs = 5000;
constexpr int kBusyRetries = 3;

std::string os_text(DWORD code) {
    std::string message = win32::system_message(code);
    return fmt::format("{} (os error {})", message.empty() ? "unknown error" : message, code);
}

SocketErrorKind kind_of(DWORD code) {
    switch (code) {
        case ERROR_BROKEN_PIPE:         // 109
        case ERROR_NO_DATA:             // 232: the pipe is being closed
        case ERROR_PIPE_NOT_CONNECTED:  // 233
            return SocketErrorKind::BrokenPipe;
        case ERROR_IO_INCOMPLETE:
        case ERROR_IO_PENDING: return SocketErrorKind::WouldBlock;
        default: return SocketErrorKind::Other;
    }
}

SocketError os_error(DWORD code) {
    return SocketError{kind_of(code), static_cast<int>(code), os_text(code)};
}

SocketError os_error(DWORD code, std::string_view context) {
    return SocketError{kind_of(code), static_cast<int>(code), fmt::format("{}: {}", context, os_text(code))};
}

// A manual-reset event for one overlapped operation.
class Event {
  public:
    Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// Waits for an overlapped operation started on `pipe`; after `timeout` it is cancelled and
// `timed_out` set.
Result<DWORD, SocketError> finish(HANDLE pipe, OVERLAPPED& overlapped, DWORD timeout, bool& timed_out) {
    timed_out = false;
    if (timeout != INFINITE && WaitForSingleObject(overlapped.hEvent, timeout) == WAIT_TIMEOUT) {
        CancelIoEx(pipe, &overlapped);
        DWORD ignored = 0;
        GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
        timed_out = true;
        return DWORD{0};
    }
    DWORD transferred = 0;
    if (!GetOverlappedResult(pipe, &overlapped, &transferred, TRUE))
        return make_unexpected(os_error(GetLastError()));
    return transferred;
}

// The peer has not read for kWriteStallMs. A pipe holds a write that finds no room whole while
// its reader takes from it, and a write given up on does not tell what was taken (Wine counts 0
// after a partial read): it may be cut, so nothing more is written here.
SocketError give_up(detail::SocketHandle& handle, std::size_t total) {
    handle.write_ended.store(true);
    return detail::write_abandoned(static_cast<int>(ERROR_TIMEOUT), std::nullopt, total);
}

Result<DWORD, SocketError> read_some(HANDLE pipe, char* data, DWORD size) {
    Event event;
    if (event.get() == nullptr) return make_unexpected(os_error(GetLastError()));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD got = 0;
    if (ReadFile(pipe, data, size, &got, &overlapped)) return got;
    DWORD code = GetLastError();
    if (code == ERROR_MORE_DATA) return size;  // message-mode peer; the rest comes with the next read
    if (code != ERROR_IO_PENDING) return make_unexpected(os_error(code));
    bool timed_out = false;
    return finish(pipe, overlapped, INFINITE, timed_out);
}

// The SID of the user a process runs as: the current user's is the pipe's only access entry.
Result<std::vector<unsigned char>, SocketError> user_sid_of(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return make_unexpected(os_error(GetLastError()));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    bool ok = size > 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size);
    DWORD code = GetLastError();
    CloseHandle(token);
    if (!ok) return make_unexpected(os_error(code));
    PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    DWORD sid_size = GetLengthSid(sid);
    std::vector<unsigned char> copy(sid_size);
    if (!CopySid(sid_size, copy.data(), sid)) return make_unexpected(os_error(GetLastError()));
    return copy;
}

Result<std::vector<unsigned char>, SocketError> current_user_sid() {
    return user_sid_of(GetCurrentProcess());
}

Result<std::vector<unsigned char>, SocketError> user_sid_of_process(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return make_unexpected(os_error(GetLastError()));
    auto sid = user_sid_of(process);
    CloseHandle(process);
    return sid;
}

std::string sid_text(std::vector<unsigned char> sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid.data(), &text)) return "an unreadable SID";
    std::string out = win32::utf8_from_utf16(text);
    LocalFree(text);
    return out;
}

// The pipe's name is the whole machine's, so a process of another user may have taken it first:
// the client talks only to a server whose process runs as the current user, and to none whose
// user it cannot tell.
Result<void, SocketError> check_server_user(HANDLE pipe, const std::string& path) {
    auto refused = [&](std::string why) {
        return make_unexpected(SocketError{SocketErrorKind::Other, static_cast<int>(ERROR_ACCESS_DENIED),
                                           fmt::format("refused the server at {}: {}", path, why)});
    };
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(pipe, &pid))
        return refused("its process is unknown: " + os_text(GetLastError()));
    auto server = user_sid_of_process(pid);
    if (!server)
        return refused(fmt::format("who runs its process {} is unknown: {}", pid, server.error().message));
    auto self = current_user_sid();
    if (!self) return make_unexpected(self.error());
    if (!EqualSid(server->data(), self->data()))
        return refused(
            fmt::format("its process {} runs as {}, not as {}", pid, sid_text(*server), sid_text(*self)));
    return {};
}

// A security descriptor whose access list grants everything to the current user and nothing to
// anyone else.
struct UserOnlySecurity {
    std::vector<unsigned char> sid;
    std::vector<unsigned char> acl;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};
};

Result<std::unique_ptr<UserOnlySecurity>, SocketError> user_only_security() {
    auto security = std::make_unique<UserOnlySecurity>();
    auto sid = current_user_sid();
    if (!sid) return make_unexpected(sid.error());
    security->sid = std::move(*sid);
    PSID psid = security->sid.data();
    DWORD acl_size = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(psid));
    security->acl.resize(acl_size);
    auto* acl = reinterpret_cast<PACL>(security->acl.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, psid) ||
        !InitializeSecurityDescriptor(&security->descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&security->descriptor, TRUE, acl, FALSE))
        return make_unexpected(os_error(GetLastError(), "building the pipe's security descriptor"));
    security->attributes.nLength = sizeof security->attributes;
    security->attributes.lpSecurityDescriptor = &security->descriptor;
    security->attributes.bInheritHandle = FALSE;
    return security;
}

}  // namespace

// ---- names ----

Result<LocalSocketName, SocketError> LocalSocketName::resolve(std::string_view name) {
    std::string path = std::string(R"(\\.\pipe\)") + std::string(name);
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return make_unexpected(SocketError{SocketErrorKind::Other, static_cast<int>(ERROR_INVALID_NAME),
                                           "invalid named pipe path: " + path});
    return LocalSocketName(std::move(path), std::string());
}

// ---- connections ----

namespace detail {

Result<std::size_t, SocketError> socket_read(SocketHandle& handle, std::span<char> buffer) {
    if (buffer.empty()) return std::size_t{0};
    DWORD size = buffer.size() > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(buffer.size());
    if (handle.nonblocking.load()) {
        // Never wait: read only what is already there.
        DWORD available = 0;
        if (!PeekNamedPipe(handle.pipe, nullptr, 0, nullptr, &available, nullptr))
            return make_unexpected(os_error(GetLastError()));
        if (available == 0)
            return make_unexpected(
                SocketError{SocketErrorKind::WouldBlock, static_cast<int>(ERROR_NO_DATA), "no data waiting"});
        if (available < size) size = available;
    }
    auto got = read_some(handle.pipe, buffer.data(), size);
    if (!got) return make_unexpected(got.error());
    return static_cast<std::size_t>(*got);
}

Result<void, SocketError> socket_write_all(SocketHandle& handle, std::string_view bytes) {
    if (handle.write_ended.load())
        return make_unexpected(
            SocketError{SocketErrorKind::BrokenPipe, static_cast<int>(ERROR_NO_DATA),
                        "the connection sends nothing more: an earlier write was cut off"});
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    Event event;
    if (event.get() == nullptr) return make_unexpected(os_error(GetLastError()));
    while (left > 0) {
        DWORD chunk = left > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(left);
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        ResetEvent(event.get());
        DWORD written = 0;
        if (!WriteFile(handle.pipe, data, chunk, &written, &overlapped)) {
            DWORD code = GetLastError();
            if (code != ERROR_IO_PENDING) return make_unexpected(os_error(code));
            bool timed_out = false;
            auto done = finish(handle.pipe, overlapped, handle.nonblocking.load() ? kWriteStallMs : INFINITE,
                               timed_out);
            if (!done) return make_unexpected(done.error());
            if (timed_out) return make_unexpected(give_up(handle, bytes.size()));
            written = *done;
        }
        data += written;
        left -= written;
    }
    return {};
}

Result<void, SocketError> socket_set_nonblocking(SocketHandle& handle, bool nonblocking) {
    DWORD mode = PIPE_READMODE_BYTE;
    if (!SetNamedPipeHandleState(handle.pipe, &mode, nullptr, nullptr))
        return make_unexpected(os_error(GetLastError()));
    handle.nonblocking.store(nonblocking);
    return {};
}

Result<PeerProcess, SocketError> socket_peer_process(SocketHandle& handle) {
    ULONG pid = 0;
    const BOOL known = handle.server_end ? GetNamedPipeClientProcessId(handle.pipe, &pid)
                                         : GetNamedPipeServerProcessId(handle.pipe, &pid);
    if (!known) return make_unexpected(os_error(GetLastError(), "asking for the peer's process"));
    PeerProcess peer;
    peer.id = pid;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        std::wstring path(MAX_PATH, L'\0');
        for (int attempt = 0; attempt < 4; ++attempt) {
            DWORD size = static_cast<DWORD>(path.size());
            if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
                path.resize(size);
                peer.program = win32::utf8_from_utf16(path);
                break;
            }
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
            path.resize(path.size() * 4);
        }
        CloseHandle(process);
    }
    return peer;
}

}  // namespace detail

Result<LocalSocketStream, SocketError> LocalSocketStream::connect(const LocalSocketName& name) {
    std::wstring path = win32::utf16_from_utf8(name.path());
    for (int attempt = 0;; ++attempt) {
        // Identification only: a server may learn who we are but never act as us.
        HANDLE pipe =
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            auto handle = std::make_shared<detail::SocketHandle>(pipe, false);
            if (auto checked = check_server_user(pipe, name.path()); !checked)
                return make_unexpected(checked.error());
            return LocalSocketStream(std::move(handle));
        }
        DWORD code = GetLastError();
        if (code != ERROR_PIPE_BUSY || attempt >= kBusyRetries)
            return make_unexpected(os_error(code, "connecting to " + name.path()));
        // Every instance is busy: wait for one with the server's default time-out.
        if (!WaitNamedPipeW(path.c_str(), NMPWAIT_USE_DEFAULT_WAIT))
            return make_unexpected(os_error(GetLastError(), "waiting for " + name.path()));
    }
}

// ---- listener ----

struct LocalSocketListener::State {
    State(std::string pipe_path, std::unique_ptr<UserOnlySecurity> security_attributes)
        : path(std::move(pipe_path)),
          wide_path(win32::utf16_from_utf8(path)),
          security(std::move(security_attributes)) {
        overlapped.hEvent = event.get();
    }
    ~State() {
        if (instance != INVALID_HANDLE_VALUE) {
            if (connecting) {
                CancelIoEx(instance, &overlapped);
                DWORD ignored = 0;
                GetOverlappedResult(instance, &overlapped, &ignored, TRUE);
            }
            CloseHandle(instance);
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Result<void, SocketError> create_instance(bool first) {
        DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
        // The first instance fails if anyone holds the name already, so nobody can serve it before us.
        if (first) open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
        instance = CreateNamedPipeW(
            wide_path.c_str(), open_mode,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, kPipeBufferSize, kPipeBufferSize, 0, &security->attributes);
        if (instance == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            if (first && code == ERROR_ACCESS_DENIED)
                return make_unexpected(
                    os_error(code, fmt::format("another server is already listening on {}", path)));
            return make_unexpected(os_error(code, "creating " + path));
        }
        connecting = false;
        return {};
    }

    // The current instance has a client: hand it out and open the next instance.
    Result<LocalSocketStream, SocketError> hand_out() {
        auto handle = std::make_shared<detail::SocketHandle>(instance, true);
        instance = INVALID_HANDLE_VALUE;
        connecting = false;
        if (auto next = create_instance(false); !next)
            log::warn(kLogTarget, "no further clients on {}: {}", path, next.error().message);
        return LocalSocketStream(std::move(handle));
    }

    std::string path;
    std::wstring wide_path;
    std::unique_ptr<UserOnlySecurity> security;
    HANDLE instance = INVALID_HANDLE_VALUE;
    Event event;
    OVERLAPPED overlapped{};
    bool connecting = false;  // a ConnectNamedPipe is in flight on `instance`
    bool nonblocking = false;
};

LocalSocketListener::LocalSocketListener() = default;
LocalSocketListener::~LocalSocketListener() = default;
LocalSocketListener::LocalSocketListener(LocalSocketListener&&) noexcept = default;
LocalSocketListener& LocalSocketListener::operator=(LocalSocketListener&&) noexcept = default;

Result<LocalSocketListener, SocketError> LocalSocketListener::bind(const LocalSocketName& name) {
    auto security = user_only_security();
    if (!security) return make_unexpected(security.error());
    auto state = std::make_unique<State>(name.path(), std::move(*security));
    if (state->event.get() == nullptr) return make_unexpected(os_error(GetLastError()));
    // A pipe of this name that answers, or has all its instances busy, has a server already.
    // The first-instance flag below covers the race; this covers systems that ignore the flag.
    if (WaitNamedPipeW(state->wide_path.c_str(), 1) || GetLastError() != ERROR_FILE_NOT_FOUND)
        return make_unexpected(
            SocketError{SocketErrorKind::Other, static_cast<int>(ERROR_PIPE_BUSY),
                        fmt::format("another server is already listening on {}", name.path())});
    if (auto created = state->create_instance(true); !created) return make_unexpected(created.error());
    LocalSocketListener listener;
    listener.state_ = std::move(state);
    return listener;
}

Result<void, SocketError> LocalSocketListener::set_nonblocking(bool nonblocking) {
    if (!state_) return make_unexpected(detail::closed_stream_error());
    state_->nonblocking = nonblocking;
    return {};
}

Result<LocalSocketStream, SocketError> LocalSocketListener::accept() {
    if (!state_) return make_unexpected(detail::closed_stream_error());
    State& state = *state_;
    while (true) {
        if (state.instance == INVALID_HANDLE_VALUE)
            if (auto created = state.create_instance(false); !created)
                return make_unexpected(created.error());
        if (!state.connecting) {
            ResetEvent(state.event.get());
            state.overlapped = OVERLAPPED{};
            state.overlapped.hEvent = state.event.get();
            if (ConnectNamedPipe(state.instance, &state.overlapped)) return state.hand_out();
            DWORD code = GetLastError();
            if (code == ERROR_PIPE_CONNECTED) return state.hand_out();
            if (code == ERROR_NO_DATA) {  // the client came and went before we looked
                DisconnectNamedPipe(state.instance);
                continue;
            }
            if (code != ERROR_IO_PENDING)
                return make_unexpected(os_error(code, "accepting on " + state.path));
            state.connecting = true;
        }
        DWORD ignored = 0;
        if (GetOverlappedResult(state.instance, &state.overlapped, &ignored,
                                state.nonblocking ? FALSE : TRUE))
            return state.hand_out();
        DWORD code = GetLastError();
        if (code == ERROR_IO_INCOMPLETE)
            return make_unexpected(
                SocketError{SocketErrorKind::WouldBlock, static_cast<int>(code), "no client waiting"});
        state.connecting = false;
        if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE) {
            DisconnectNamedPipe(state.instance);
            continue;
        }
        return make_unexpected(os_error(code, "accepting on " + state.path));
    }
}

}  // namespace base
