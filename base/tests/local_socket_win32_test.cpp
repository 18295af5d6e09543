// The named-pipe side, through the public interface only (runs under Wine).
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/local_socket.hpp"
#include "local_socket_suite.hpp"

namespace {

using base::LocalSocketListener;
using base::LocalSocketName;
using base::LocalSocketStream;
using base::SocketErrorKind;
using namespace base::socket_tests;

// A pipe name of this test only: other runs share the machine.
LocalSocketName unique_name() {
    static std::atomic<int> counter{0};
    auto name = LocalSocketName::resolve("nv-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                         std::to_string(counter++) + ".sock");
    EXPECT_TRUE(name);
    return *name;
}

}  // namespace

// A named pipe of each test's own. Outside the anonymous namespace, so that the shared tests'
// names end in <NamedPipe>.
struct NamedPipe {
    static constexpr std::size_t kLargeWrite = 1 << 20;
    static constexpr std::array kWriteModes{false};
    // Each client takes a pipe instance that the listener makes when it accepts the one before.
    static constexpr bool kClientsWaitToBeAccepted = false;
    static constexpr std::string_view kNoServerText = "os error 2";
    struct DefaultWriteFaults {};  // a pipe's write faults are never signals

    LocalSocketName name() { return unique_name(); }
};

namespace {

INSTANTIATE_TYPED_TEST_SUITE_P(NamedPipe, LocalSocket, ::testing::Types<NamedPipe>);

// What only a named pipe has: its path, its security, servers in other processes.
TEST(NamedPipe, NameIsThePipePath) {
    auto name = LocalSocketName::resolve("nuvikxr.sock");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->path(), R"(\\.\pipe\nuvikxr.sock)");
    auto with_nul = LocalSocketName::resolve(std::string_view("nuvik\0xr.sock", 13));
    ASSERT_FALSE(with_nul);
    EXPECT_EQ(with_nul.error().message,
              std::string(R"(invalid named pipe path: \\.\pipe\nuvik)") + std::string(1, '\0') + "xr.sock");
}

// The current user's SID, from the process token.
std::vector<BYTE> current_user_sid() {
    HANDLE token = nullptr;
    std::vector<BYTE> info;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    info.resize(size);
    bool ok = GetTokenInformation(token, TokenUser, info.data(), size, &size);
    CloseHandle(token);
    if (!ok) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    std::vector<BYTE> copy(GetLengthSid(sid));
    CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

TEST(NamedPipe, OnlyTheServersUserIsLetIn) {
    auto at = unique_name();
    auto listener = listen(at);
    std::wstring path(at.path().begin(), at.path().end());  // the name is ASCII
    HANDLE pipe =
        CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    ULONG server_process = 0;
    EXPECT_TRUE(GetNamedPipeServerProcessId(pipe, &server_process));
    EXPECT_EQ(server_process, GetCurrentProcessId());

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    // One entry: the user who runs the server, and nobody else.
    ASSERT_EQ(dacl->AceCount, 1u);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &entry));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    auto user = current_user_sid();
    ASSERT_FALSE(user.empty());
    EXPECT_TRUE(EqualSid(&allowed->SidStart, user.data()));
    LocalFree(descriptor);
    CloseHandle(pipe);
}

// The helper program beside this one (pipe_server_win32.cpp), started with `arguments`.
class PipeServerProcess {
  public:
    explicit PipeServerProcess(const std::string& arguments) {
        wchar_t self[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring path(self, length);
        path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"base_pipe_server.exe";
        std::wstring command = L"\"" + path + L"\" " + std::wstring(arguments.begin(), arguments.end());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &startup, &process_) != 0;
    }
    ~PipeServerProcess() {
        if (!started_) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    PipeServerProcess(const PipeServerProcess&) = delete;
    PipeServerProcess& operator=(const PipeServerProcess&) = delete;

    bool started() const { return started_; }
    DWORD id() const { return process_.dwProcessId; }
    // Its exit code once it has ended; nothing if it is still running after 30 s.
    std::optional<DWORD> exit_code() {
        if (!started_ || WaitForSingleObject(process_.hProcess, 30'000) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

  private:
    bool started_ = false;
    PROCESS_INFORMATION process_{};
};

std::string short_name(const LocalSocketName& at) {
    return at.path().substr(at.path().find_last_of('\\') + 1);
}

// Until the server process has made its pipe, at most 30 s.
void wait_for_pipe(const LocalSocketName& at) {
    const std::wstring path(at.path().begin(), at.path().end());  // the name is ASCII
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!WaitNamedPipeW(path.c_str(), 100) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The client asks who runs the server's process, and talks to a process of its own user.
TEST(NamedPipe, AServerOfThisUserInAnotherProcessIsAccepted) {
    auto at = unique_name();
    PipeServerProcess server(short_name(at));
    ASSERT_TRUE(server.started()) << GetLastError();
    wait_for_pipe(at);
    auto client = connect(at);
    EXPECT_EQ(read_exactly(client, 6), "served");
    client = {};
    EXPECT_EQ(server.exit_code(), 0u);
}

// A server whose process no one may open could be anyone's: the client refuses it and says why.
// (Every process under Wine runs as one user, so this is the refusal that can be shown here.)
TEST(NamedPipe, AServerWhoseUserCannotBeToldIsRefused) {
    auto at = unique_name();
    PipeServerProcess server(short_name(at) + " unaskable");
    ASSERT_TRUE(server.started()) << GetLastError();
    wait_for_pipe(at);
    auto client = LocalSocketStream::connect(at);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().kind, SocketErrorKind::Other);
    EXPECT_EQ(client.error().code, static_cast<int>(ERROR_ACCESS_DENIED));
    const std::string& said = client.error().message;
    EXPECT_EQ(said.rfind("refused the server at " + at.path() + ": who runs its process ", 0), 0u) << said;
}

// Lower case, for paths that Windows compares without case.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string own_program() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string path;
    for (DWORD i = 0; i < length; ++i) path.push_back(static_cast<char>(self[i]));  // ASCII here
    return path;
}

// Each end names the process at the other: the client the server's, the server the client's.
TEST(NamedPipe, EachEndNamesTheProcessAtTheOther) {
    auto at = unique_name();
    PipeServerProcess server(short_name(at) + " peer");
    ASSERT_TRUE(server.started()) << GetLastError();
    wait_for_pipe(at);
    auto client = connect(at);
    auto peer = client.peer_process();
    ASSERT_TRUE(peer) << peer.error().message;
    EXPECT_EQ(peer->id, server.id());
    const std::string program = lower(peer->program);
    EXPECT_EQ(program.substr(program.find_last_of('\\') + 1), "base_pipe_server.exe") << peer->program;

    const std::string expected = "process " + std::to_string(GetCurrentProcessId()) + " (";
    std::string said = read_exactly(client, expected.size());
    std::array<char, 1024> buffer{};
    while (said.empty() || said.back() != ')') {
        auto n = client.read(buffer);
        if (!n) break;
        said.append(buffer.data(), *n);
    }
    EXPECT_EQ(lower(said), lower(expected + own_program() + ")"));
    client = {};
    EXPECT_EQ(server.exit_code(), 0u);
}

// A server that stops reading, before the client's write or half way through it. A pipe does not
// tell how much of a write given up on was read: either way the write is the last the link carries,
// and the server reads what it had not read of it yet, then the end once the client has closed.
TEST(NamedPipe, AWriteThatGivesUpIsTheLastOnTheLink) {
    auto at = unique_name();
    auto listener = listen(at);
    std::array<char, 4096> buffer{};
    const std::string text = "{\"ShowPopup\":\"" + std::string(8 << 20, 'x') + "\"}";
    for (const std::size_t read_first : {std::size_t{0}, std::size_t{256 * 1024}}) {
        SCOPED_TRACE("the server reads " + std::to_string(read_first) + " bytes, then no more");
        auto client = connect(at);
        auto server = accept(listener);
        ASSERT_TRUE(client.set_nonblocking(true));
        base::Result<void, base::SocketError> cut;
        std::thread writer([&] { cut = client.write_all(text); });
        std::string got = read_exactly(server, read_first);
        writer.join();
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().kind, SocketErrorKind::WouldBlock) << cut.error().message;
        EXPECT_TRUE(cut.error().cut) << cut.error().message;
        auto more = client.write_all("\"Ping\"");
        ASSERT_FALSE(more) << "written after a cut text";
        EXPECT_EQ(more.error().kind, SocketErrorKind::BrokenPipe) << more.error().message;
        client = {};
        ASSERT_TRUE(server.set_nonblocking(true));
        base::SocketError after;
        for (;;) {
            auto n = read_when_ready(server, buffer);
            if (!n) {
                after = n.error();
                break;
            }
            got.append(buffer.data(), *n);
        }
        EXPECT_EQ(after.kind, SocketErrorKind::BrokenPipe) << after.message;
        ASSERT_LT(got.size(), text.size());
        EXPECT_EQ(text.compare(0, got.size(), got), 0) << "what came is the start of the text";
    }
}

}  // namespace
