#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/local_socket.hpp"
#include "base/log.hpp"
#include "local_socket_suite.hpp"
#include "testsupport/temp_env.hpp"

namespace {

namespace fs = std::filesystem;
using base::LocalSocketListener;
using base::LocalSocketName;
using base::LocalSocketStream;
using base::SocketErrorKind;
using namespace base::socket_tests;

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A socket file at `path` made with plain system calls, bound and not yet listening.
int plain_socket_at(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

}  // namespace

// A Unix socket in a runtime folder of each test's own. Outside the anonymous namespace, so
// that the shared tests' names end in <UnixSocket>.
struct UnixSocket {
    static constexpr std::size_t kLargeWrite = 3 << 20;
    static constexpr std::array kWriteModes{false, true};
    static constexpr bool kClientsWaitToBeAccepted = true;
    static constexpr std::string_view kNoServerText = "No such file or directory";
    // SIGPIPE at its default action: a write without MSG_NOSIGNAL would end the test program.
    struct DefaultWriteFaults {
        DefaultWriteFaults() : previous(std::signal(SIGPIPE, SIG_DFL)) {}
        ~DefaultWriteFaults() { std::signal(SIGPIPE, previous); }
        DefaultWriteFaults(const DefaultWriteFaults&) = delete;
        DefaultWriteFaults& operator=(const DefaultWriteFaults&) = delete;
        void (*previous)(int);
    };

    LocalSocketName name(std::string_view plain = "nuvikxr.sock") {
        auto resolved = LocalSocketName::resolve(plain);
        EXPECT_TRUE(resolved) << resolved.error().message;
        return *resolved;
    }

    testsupport::TempEnv env;
};

namespace {

INSTANTIATE_TYPED_TEST_SUITE_P(LocalSocketTest, LocalSocket, ::testing::Types<UnixSocket>);

// What only a Unix socket has: its folder, its files, the peer's user.
class LocalSocketTest : public LocalSocket<UnixSocket> {
  protected:
    LocalSocketName name(std::string_view plain = "nuvikxr.sock") { return platform.name(plain); }
    testsupport::TempEnv& env = platform.env;
};

TEST_F(LocalSocketTest, NameLivesInTheRuntimeFolder) {
    auto resolved = name();
    EXPECT_EQ(resolved.path(), (env.runtime_dir() / "nuvikxr.sock").string());
    EXPECT_EQ(resolved.folder(), env.runtime_dir().string());

    auto with_nul = LocalSocketName::resolve(std::string_view("bad\0name", 8));
    ASSERT_FALSE(with_nul);
    EXPECT_EQ(with_nul.error().message.rfind("invalid socket path: ", 0), 0u);
    EXPECT_FALSE(LocalSocketName::resolve("../escape.sock"));
    EXPECT_FALSE(LocalSocketName::resolve(std::string(200, 'x')));
}

TEST_F(LocalSocketTest, WithoutRuntimeFolderFallsBackToAPrivateTempFolder) {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", env.root().c_str(), 1);
    auto resolved = name();
    fs::path folder = env.root() / ("nuvikxr-" + std::to_string(::geteuid()));
    EXPECT_EQ(resolved.path(), (folder / "nuvikxr.sock").string());
    {
        auto listener = listen(resolved);
        EXPECT_EQ(mode_of(folder), 0700u);
        EXPECT_TRUE(fs::is_socket(resolved.path()));
    }
    EXPECT_FALSE(fs::exists(resolved.path())) << "the listener removes its socket file";
    ::unsetenv("TMPDIR");
}

TEST_F(LocalSocketTest, FolderMustBePrivate) {
    // Missing: created 0700, parents too.
    fs::path fresh = env.root() / "missing" / "run";
    ::setenv("XDG_RUNTIME_DIR", fresh.c_str(), 1);
    {
        auto listener = listen(name());
        EXPECT_EQ(mode_of(fresh), 0700u);
        EXPECT_EQ(mode_of(name().path()) & 077, 0u);
    }
    // Open to others: refused, not silently used or changed.
    fs::path open = env.root() / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0755);
    ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    auto refused = LocalSocketListener::bind(name());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("open to other users"), std::string::npos)
        << refused.error().message;
    EXPECT_EQ(mode_of(open), 0755u);
    // Someone else's (the temp-folder squatting case); only root can set that up.
    if (::geteuid() == 0) {
        fs::path foreign = env.root() / "foreign";
        fs::create_directory(foreign);
        ::chmod(foreign.c_str(), 0700);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        ::setenv("XDG_RUNTIME_DIR", foreign.c_str(), 1);
        auto squatted = LocalSocketListener::bind(name());
        ASSERT_FALSE(squatted);
        EXPECT_NE(squatted.error().message.find("belongs to uid 65534"), std::string::npos);
    }
}

// A peer that stops reading: a write that gives up with nothing of it sent leaves the link as it
// was, one that gives up half way ends it, so the cut bytes are the last the peer reads.
TEST_F(LocalSocketTest, AWriteThatGivesUpHalfWayEndsTheLinkAndOneThatSentNothingDoesNot) {
    auto at = name();
    auto listener = listen(at);
    std::array<char, 65536> buffer{};
    {
        SCOPED_TRACE("nothing sent");
        auto client = connect(at);
        auto server = accept(listener);
        ASSERT_TRUE(client.set_nonblocking(true));
        ASSERT_TRUE(server.set_nonblocking(true));
        // Small writes until the socket's buffer is full and one finds no room for 5 s.
        std::size_t written = 0;
        base::Result<void, base::SocketError> last;
        while ((last = client.write_all("x"))) ++written;
        EXPECT_EQ(last.error().kind, SocketErrorKind::WouldBlock) << last.error().message;
        EXPECT_FALSE(last.error().cut) << last.error().message;
        std::string got;
        while (got.size() < written) {
            auto n = read_when_ready(server, buffer);
            ASSERT_TRUE(n) << n.error().message;
            got.append(buffer.data(), *n);
        }
        EXPECT_EQ(got, std::string(written, 'x'));
        ASSERT_TRUE(client.write_all("\"Ping\"")) << "the link is as it was";
        ASSERT_TRUE(server.set_nonblocking(false));
        EXPECT_EQ(read_exactly(server, 6), "\"Ping\"");
    }
    {
        SCOPED_TRACE("half sent");
        auto client = connect(at);
        auto server = accept(listener);
        ASSERT_TRUE(client.set_nonblocking(true));
        ASSERT_TRUE(server.set_nonblocking(true));
        const std::string text = "{\"ShowPopup\":\"" + std::string(8 << 20, 'x') + "\"}";
        auto cut = client.write_all(text);
        ASSERT_FALSE(cut);
        EXPECT_TRUE(cut.error().cut) << cut.error().message;
        EXPECT_NE(cut.error().message.find("sends nothing more"), std::string::npos) << cut.error().message;
        auto more = client.write_all("\"Ping\"");
        ASSERT_FALSE(more) << "written after a cut text";
        EXPECT_EQ(more.error().kind, SocketErrorKind::BrokenPipe) << more.error().message;
        // Everything that came, up to what the read after it says.
        std::string got;
        base::SocketError after;
        for (;;) {
            auto n = read_when_ready(server, buffer);
            if (!n) {
                after = n.error();
                break;
            }
            got.append(buffer.data(), *n);
        }
        EXPECT_EQ(after.kind, SocketErrorKind::BrokenPipe)
            << "the peer reads the end after the cut text: " << after.message;
        ASSERT_GT(got.size(), 0u);
        ASSERT_LT(got.size(), text.size());
        EXPECT_EQ(text.compare(0, got.size(), got), 0) << "what came is the start of the text";
        // The client still reads what the server sends: only its sending side is shut.
        ASSERT_TRUE(server.write_all("\"Exit\""));
        auto n = read_when_ready(client, buffer);
        ASSERT_TRUE(n) << n.error().message;
        EXPECT_EQ(std::string_view(buffer.data(), *n), "\"Exit\"");
    }
}

// A client in a process of its own: each end names the other's process.
TEST_F(LocalSocketTest, EachEndNamesTheProcessAtTheOther) {
    auto at = name();
    auto listener = listen(at);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const pid_t server_pid = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto client = LocalSocketStream::connect(at);
        if (!client) ::_exit(2);
        auto peer = client->peer_process();
        const bool right =
            peer && peer->id == static_cast<std::uint32_t>(server_pid) && peer->program == self;
        // Held open until the server has looked at this end.
        std::array<char, 1> byte{};
        (void)client->read(byte);
        ::_exit(right ? 0 : 1);
    }
    auto server = accept(listener);
    auto peer = server.peer_process();
    ASSERT_TRUE(peer) << peer.error().message;
    EXPECT_EQ(peer->id, static_cast<std::uint32_t>(child));
    EXPECT_EQ(peer->program, self);
    EXPECT_EQ(peer->text(), "process " + std::to_string(child) + " (" + self + ")");
    ASSERT_TRUE(server.write_all("x"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the client did not name this process";
    EXPECT_FALSE(LocalSocketStream().peer_process());
}

TEST_F(LocalSocketTest, StaleSocketIsReplacedButALiveOneOrAFileIsNot) {
    auto at = name();
    // A server that died: its socket file stays, nobody listens.
    ::close(plain_socket_at(at.path()));
    ASSERT_TRUE(fs::is_socket(at.path()));
    auto listener = listen(at);

    auto second = LocalSocketListener::bind(at);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().message.find("already listening"), std::string::npos) << second.error().message;
    // It found the name taken without connecting: the first server has no client to accept.
    ASSERT_TRUE(listener.set_nonblocking(true));
    auto probe = listener.accept();
    ASSERT_FALSE(probe) << "the second server connected to the first";
    EXPECT_EQ(probe.error().kind, SocketErrorKind::WouldBlock);
    ASSERT_TRUE(listener.set_nonblocking(false));
    // The refused second server did not take the first one's file away.
    auto client = connect(at);
    auto server = accept(listener);
    ASSERT_TRUE(client.write_all("{}"));
    EXPECT_EQ(read_exactly(server, 2), "{}");

    auto file_name = name("file.sock");
    { std::ofstream(file_name.path()) << "keep me"; }
    auto over_file = LocalSocketListener::bind(file_name);
    ASSERT_FALSE(over_file);
    EXPECT_TRUE(fs::is_regular_file(file_name.path()));
}

// A server that dies holds no claim on the name: its files stay, and the next server takes the
// name at once. One that ends cleanly leaves nothing behind.
TEST_F(LocalSocketTest, AServerThatDiedLeavesTheNameFreeAndOneThatEndedLeavesNoFiles) {
    auto at = name();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = LocalSocketListener::bind(at);
        std::_Exit(held ? 0 : 1);  // no destructor: as a crash leaves it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::is_socket(at.path()));
    {
        auto listener = listen(at);
        auto client = connect(at);
        auto server = accept(listener);
        ASSERT_TRUE(client.write_all("ok"));
        EXPECT_EQ(read_exactly(server, 2), "ok");
    }
    EXPECT_TRUE(fs::is_empty(at.folder())) << "the socket and its lock are gone";
    listen(at);
}

// A server that takes no lock (an earlier build) is still found by a connection.
TEST_F(LocalSocketTest, AServerWithoutTheLockIsStillFoundListening) {
    auto at = name();
    const int fd = plain_socket_at(at.path());
    ASSERT_EQ(::listen(fd, 4), 0);
    auto second = LocalSocketListener::bind(at);
    ::close(fd);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().message.find("already listening"), std::string::npos) << second.error().message;
}

// The child becomes "nobody" and connects with plain system calls. It exits 0 when the server
// closed it without a byte, 1 when it could not connect at all, 77 when it may not change user.
pid_t connect_as_nobody(const std::string& path, int ready_pipe) {
    pid_t child = ::fork();
    if (child != 0) return child;
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    char status = connected == 0 ? 'c' : 'n';
    if (::write(ready_pipe, &status, 1) != 1) ::_exit(3);
    if (connected != 0) ::_exit(1);
    char byte = 0;
    ssize_t got = ::read(fd, &byte, 1);
    ::_exit(got == 0 ? 0 : 2);
}

int wait_child(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(LocalSocketTest, ClientOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    auto at = name();
    auto listener = listen(at);
    ASSERT_TRUE(listener.set_nonblocking(true));

    // First line of defence: the private folder keeps the other user from reaching the socket.
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = connect_as_nobody(at.path(), ready[1]);
        int code = wait_child(child);
        ::close(ready[0]);
        ::close(ready[1]);
        if (code == 77) GTEST_SKIP() << "setuid is not permitted here";
        EXPECT_EQ(code, 1) << "the 0700 folder must keep other users out";
    }

    // Second line: with the folder opened up, the uid check refuses the connection.
    ::chmod(env.root().c_str(), 0711);
    ::chmod(env.runtime_dir().c_str(), 0711);
    ::chmod(at.path().c_str(), 0777);
    base::log::Capture log(base::log::Level::Warn);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = connect_as_nobody(at.path(), ready[1]);
    char status = 0;
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(status, 'c');
    auto refused = listener.accept();
    ASSERT_FALSE(refused) << "a client of uid 65534 was accepted";
    EXPECT_EQ(refused.error().kind, SocketErrorKind::WouldBlock);
    EXPECT_EQ(wait_child(child), 0) << "the refused client must see its connection closed";
    EXPECT_TRUE(log.contains(base::log::Level::Warn, "base::local_socket",
                             "refused a client of uid 65534 on " + at.path()));

    // The server goes on serving its own user.
    auto client = connect(at);
    ASSERT_TRUE(listener.set_nonblocking(false));
    auto server = accept(listener);
    ASSERT_TRUE(client.write_all("\"Ping\""));
    EXPECT_EQ(read_exactly(server, 6), "\"Ping\"");
}

}  // namespace
