// The built program: its command line, its GPU lines and a run against a test UI server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/local_socket.hpp"
#include "program.hpp"
#include "skydeck/testing/renderer_program.hpp"
#include "skydeck/testing/ui_app_socket.hpp"
#include "tcp_server.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/junk.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace std::chrono_literals;

using skydeck::testing::RendererProgram;

struct StatusCase {
    std::vector<std::string> args;
    int status;
    const char* output;  // part of what it prints
};

TEST(Program, CommandLineStatuses) {
    testsupport::TempEnv env;
    const StatusCase cases[] = {
        {{"--version"}, 0, "0.0.1"},
        {{"-V"}, 0, "0.0.1"},
        {{"--help"}, 0, "Use Vulkan backend"},
        {{"-h"}, 0, "GPU preference: high, low"},
        {{"--bogus"}, 2, "--bogus"},
        {{"--use-vulkan"}, 2, "use-vulkan"},
        {{"--use-vulkan", "yes"}, 2, "use-vulkan"},
        {{"-u", "TRUE"}, 2, "use-vulkan"},
        {{"--monitor-index", "-1"}, 2, "monitor-index"},
        {{"-m", "4294967296"}, 2, "monitor-index"},
        {{"-m", "two"}, 2, "monitor-index"},
        {{"--json"}, 2, "json"},
    };
    for (const auto& c : cases) {
        RendererProgram p(c.args, env.root());
        std::string out = p.read_until("\n\n\n");  // to the end of the output
        EXPECT_EQ(p.wait(), c.status) << c.args[0];
        EXPECT_NE(out.find(c.output), std::string::npos) << c.args[0] << ": " << out;
    }
}

struct GpuCase {
    std::vector<std::string> args;
    bool dll;  // "dxcompiler.dll" in the working directory
    const char* backends;
    const char* preference;
    const char* compiler;
};

TEST(Program, GpuLines) {
    testsupport::TempEnv env;
    const char* dx12 = "Backends: DX12 (DX12 is not available on this platform: using VULKAN)";
    const char* dxc = R"(DXCompiler: DynamicDxc { dll_path: "dxcompiler.dll", max_shader_model: 6.7 })";
    const GpuCase cases[] = {
        {{}, false, dx12, "GPU Power Preference: HighPerformance", "DXCompiler: Fxc"},
        {{}, true, dx12, "GPU Power Preference: HighPerformance", dxc},
        {{"--use-vulkan", "false"}, true, dx12, "GPU Power Preference: HighPerformance", dxc},
        {{"-u", "true"},
         true,
         "Backends: VULKAN",
         "GPU Power Preference: HighPerformance",
         "DXCompiler: Fxc"},
        {{"-g", "low"}, false, dx12, "GPU Power Preference: LowPower", "DXCompiler: Fxc"},
        {{"-g", "LOW"}, false, dx12, "GPU Power Preference: HighPerformance", "DXCompiler: Fxc"},
        {{"--gpu-preference", "medium"},
         false,
         dx12,
         "GPU Power Preference: HighPerformance",
         "DXCompiler: Fxc"},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto cwd = env.root() / ("run" + std::to_string(n++));
        std::filesystem::create_directories(cwd);
        if (c.dll) std::ofstream(cwd / "dxcompiler.dll") << "x";
        RendererProgram p(c.args, cwd);
        const std::string& out = p.read_until("DXCompiler: ");
        std::string all = p.read_until("\nWindow shell");
        std::string expected = std::string(c.backends) + "\n" + c.preference + "\n" + c.compiler + "\n";
        EXPECT_NE(all.find(expected), std::string::npos) << all;
        EXPECT_EQ(all.find("running without a window"), std::string::npos) << all;
        (void)out;
    }
}

TEST(Program, TalksToTheUiAppAndEndsWithStatusZeroOnExit) {
    testsupport::TempEnv env;
    std::optional<base::LocalSocketListener> listener;
    ASSERT_NO_FATAL_FAILURE(skydeck::testing::listen_as_ui_app(listener));
    RendererProgram p(
        {"--json", skydeck::testing::kStartedByUi, "--use-vulkan", "true", "--gpu-preference", "high"},
        env.root());

    base::Result<base::LocalSocketStream, base::SocketError> server =
        base::make_unexpected(base::SocketError{});
    for (int i = 0; i < 1000 && !server; ++i) {
        server = listener->accept();
        if (!server) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(server) << p.read_until("never");
    ASSERT_TRUE(server->write_all(R"("Ping")"));
    std::array<char, 64> buffer{};
    std::string got;
    while (got.size() < 6) {
        auto n = server->read(std::span<char>(buffer));
        if (!n) break;
        got.append(buffer.data(), *n);
    }
    EXPECT_EQ(got, R"("Pong")");
    ASSERT_TRUE(server->write_all(R"({"ShowPopup":"Hello"})"));
    ASSERT_TRUE(server->write_all(R"("Exit")"));
    EXPECT_EQ(p.wait(), 0);
    const std::string& out = p.read_until("never");
    EXPECT_NE(out.find("Parsed CLI Args: "), std::string::npos);
    EXPECT_NE(out.find("Successfully connected to UI socket.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Got message: Ping\n"), std::string::npos);
    EXPECT_NE(out.find("Showing popup: Hello\n"), std::string::npos);
}

struct SignalCase {
    const char* what;
    std::vector<int> signals;  // sent one after the other
    const char* after;         // sent once this was printed; none: before it started
};

// A signal ends the renderer as Exit does: status 0, its files whole, the link to the UI app
// closed. Twice in a row, while it is still starting, or before it started (pending, from a
// parent that held it back), it is still one clean stop.
TEST(Program, SignalsEndTheRendererAsExitDoes) {
    const SignalCase cases[] = {
        {"SIGTERM", {SIGTERM}, "Successfully connected to UI socket."},
        {"SIGINT", {SIGINT}, "Successfully connected to UI socket."},
        {"SIGHUP", {SIGHUP}, "Successfully connected to UI socket."},
        {"two SIGTERMs", {SIGTERM, SIGTERM}, "Successfully connected to UI socket."},
        {"SIGTERM then SIGINT", {SIGTERM, SIGINT}, "Successfully connected to UI socket."},
        {"SIGTERM while starting", {SIGTERM}, "DXCompiler: "},
        {"SIGTERM before it started", {SIGTERM}, nullptr},
        {"SIGHUP and SIGINT before it started", {SIGHUP, SIGINT}, nullptr},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempEnv env;
        std::optional<base::LocalSocketListener> listener;
        ASSERT_NO_FATAL_FAILURE(skydeck::testing::listen_as_ui_app(listener));
        const bool early = c.after == nullptr;
        RendererProgram p({"--json", skydeck::testing::kStartedByUi, "--use-vulkan", "true"}, env.root(),
                          RendererProgram::Headless::No, {}, early ? c.signals : std::vector<int>{});
        base::Result<base::LocalSocketStream, base::SocketError> server =
            base::make_unexpected(base::SocketError{});
        const bool connected = !early && std::string(c.after).find("connected") != std::string::npos;
        if (connected) {
            for (int i = 0; i < 1000 && !server; ++i) {
                server = listener->accept();
                if (!server) std::this_thread::sleep_for(10ms);
            }
            ASSERT_TRUE(server) << p.read_until("never");
        }
        if (!early) {
            ASSERT_NE(p.read_until(c.after).find(c.after), std::string::npos) << p.output();
            for (int signal : c.signals) ASSERT_EQ(kill(p.pid(), signal), 0);
        }
        EXPECT_EQ(p.wait(30s), 0) << p.read_until("never");
        const std::string& out = p.read_until("never");
        // Signals pending together are taken lowest number first, so the stop names any one
        // of those sent, and only one.
        std::size_t stops = 0;
        for (std::size_t at = out.find("stopping on signal "); at != std::string::npos;
             at = out.find("stopping on signal ", at + 1))
            ++stops;
        EXPECT_EQ(stops, 1u) << out;
        EXPECT_TRUE(std::any_of(c.signals.begin(), c.signals.end(), [&](int signal) {
            return out.find("stopping on signal " + std::to_string(signal) + "\n") != std::string::npos;
        })) << out;
        if (connected) {
            ASSERT_TRUE(server->set_nonblocking(true));
            std::array<char, 16> buffer{};
            auto got = server->read(std::span<char>(buffer));
            EXPECT_TRUE(got ? *got == 0 : got.error().kind != base::SocketErrorKind::WouldBlock)
                << "the link is closed";
        }
        skydeck::testing::expect_whole_files(env.config_home() / "nuvik_xr" / "storage");
    }
}

// Started with SIGHUP ignored (the UI app under nohup hands that on): it stays ignored, and
// SIGTERM still ends the renderer as Exit does.
TEST(Program, ASignalIgnoredAtItsStartStaysIgnored) {
    testsupport::TempEnv env;
    std::optional<base::LocalSocketListener> listener;
    ASSERT_NO_FATAL_FAILURE(skydeck::testing::listen_as_ui_app(listener));
    RendererProgram p({SKYDECK_PROGRAM, "--json", skydeck::testing::kStartedByUi, "--use-vulkan", "true"},
                      env.root(), RendererProgram::Headless::No, "/usr/bin/nohup");
    ASSERT_NE(
        p.read_until("Successfully connected to UI socket.").find("Successfully connected to UI socket."),
        std::string::npos)
        << p.output();
    std::ifstream in("/proc/" + std::to_string(p.pid()) + "/status");
    std::string line;
    unsigned long long ignored = 0;
    while (std::getline(in, line))
        if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_TRUE((ignored >> (SIGHUP - 1)) & 1) << std::hex << ignored;
    ASSERT_EQ(kill(p.pid(), SIGHUP), 0);
    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait(30s), 0) << p.output();
    const std::string& out = p.read_until("never");
    EXPECT_NE(out.find("stopping on signal " + std::to_string(SIGTERM) + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("stopping on signal " + std::to_string(SIGHUP) + "\n"), std::string::npos) << out;
}

// Remote glasses on loopback: a stream of orientation records (x, y, z, w as little-endian
// floats) turning about the vertical axis, then the sender goes away.
// A hostile UI end: an unterminated text, then the messages after it. The broken text costs only
// itself; a number alone is handed on once nothing more is waiting.
TEST(Program, ABrokenTextOnTheLinkCostsOnlyItself) {
    testsupport::TempEnv env;
    std::optional<base::LocalSocketListener> listener;
    ASSERT_NO_FATAL_FAILURE(skydeck::testing::listen_as_ui_app(listener));
    RendererProgram p({"--json", skydeck::testing::kStartedByUi, "--use-vulkan", "true"}, env.root());
    base::Result<base::LocalSocketStream, base::SocketError> server =
        base::make_unexpected(base::SocketError{});
    for (int i = 0; i < 1000 && !server; ++i) {
        server = listener->accept();
        if (!server) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(server) << p.read_until("never");
    p.read_until("Successfully connected to UI socket.\n");

    ASSERT_TRUE(server->write_all(R"({"ShowPopup":"a")"));
    ASSERT_TRUE(server->write_all(R"("Ping")"));
    // The answer, waited for at most 20 s: a renderer that holds the broken text never gives it.
    ASSERT_TRUE(server->set_nonblocking(true));
    std::array<char, 64> buffer{};
    std::string got;
    for (int i = 0; i < 2000 && got.size() < 6; ++i) {
        auto n = server->read(std::span<char>(buffer));
        if (n)
            got.append(buffer.data(), *n);
        else
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(got, R"("Pong")");
    // The bytes of {"ShowPopup":"a" as numbers.
    EXPECT_NE(p.read_until("Got message: Ping\n")
                  .find("Got invalid message: [123, 34, 83, 104, 111, 119, 80, 111, 112, 117, 112, "
                        "34, 58, 34, 97, 34]\nGot message: Ping\n"),
              std::string::npos);
    ASSERT_TRUE(server->write_all("5"));
    EXPECT_NE(p.read_until("Got invalid message: [53]\n").find("Got invalid message: [53]\n"),
              std::string::npos)
        << "a number alone waits for nothing";
    ASSERT_TRUE(server->write_all(R"({"Exit":null})"));
    EXPECT_EQ(p.wait(), 0);
    const std::string& out = p.read_until("never");
    EXPECT_NE(out.find("Got message: Exit\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Showing popup: a"), std::string::npos) << out;
}

// The UI app's end of the link on a plain Unix socket, so that a test can see how much of what it
// wrote the renderer has not read yet.
class UiEnd {
  public:
    UiEnd() {
        auto name = base::LocalSocketName::resolve("nuvikxr.sock");
        EXPECT_TRUE(name);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name->path().c_str(), sizeof address.sun_path - 1);
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listening_, 1), 0);
    }
    ~UiEnd() {
        close();
        ::close(listening_);
    }
    // The UI app's end goes.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    UiEnd(const UiEnd&) = delete;
    UiEnd& operator=(const UiEnd&) = delete;

    bool accept(RendererProgram& p) {
        pollfd waiting{listening_, POLLIN, 0};
        if (::poll(&waiting, 1, 30'000) != 1) return false;
        fd_ = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        p.read_until("Successfully connected to UI socket.\n");
        return fd_ >= 0;
    }
    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else {
                pollfd room{fd_, POLLOUT, 0};
                ASSERT_GE(::poll(&room, 1, 30'000), 1) << "the renderer does not read";
            }
        }
    }
    // Waits until the renderer has read everything written, at most `timeout`.
    bool read_by_renderer(std::chrono::milliseconds timeout = 30s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        int unread = 1;
        while (::ioctl(fd_, SIOCOUTQ, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        return unread == 0;
    }
    // The "Pong"s the renderer has sent so far, waiting at most `timeout` for there to be `n`.
    std::size_t pongs(std::size_t n, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::array<char, 256> buffer{};
            ssize_t got;
            while ((got = ::recv(fd_, buffer.data(), buffer.size(), 0)) > 0)
                received_.append(buffer.data(), static_cast<std::size_t>(got));
            std::size_t count = 0;
            for (auto at = received_.find(R"("Pong")"); at != std::string::npos;
                 at = received_.find(R"("Pong")", at + 1))
                ++count;
            if (count >= n || std::chrono::steady_clock::now() >= end) return count;
            std::this_thread::sleep_for(10ms);
        }
    }

  private:
    int listening_ = -1;
    int fd_ = -1;
    std::string received_;
};

// A text cut off inside a string, each text in a write of its own: the quotes after it are not
// read inverted for good. At most the cut text and the one after it are lost.
TEST(Program, ATextCutOffInsideAStringCostsAtMostItselfAndTheNextText) {
    testsupport::TempEnv env;
    UiEnd ui;
    RendererProgram p({"--json", skydeck::testing::kStartedByUi, "--use-vulkan", "true"}, env.root());
    ASSERT_TRUE(ui.accept(p)) << p.output();

    ui.write(R"({"ShowPopup":"a)");
    ASSERT_TRUE(ui.read_by_renderer());
    std::size_t answered = 0;
    for (int ping = 0; ping < 6; ++ping) {
        ui.write(R"("Ping")");
        // Its answer before the next one is written, so that each is read on its own; one that
        // is lost costs the wait.
        answered = ui.pongs(answered + 1, 5s);
    }
    EXPECT_GE(answered, 5u) << p.output();
    ui.write(R"({"Exit":null})");
    EXPECT_EQ(p.wait(30s), 0) << p.output();
    const std::string& out = p.read_until("never");
    EXPECT_NE(out.find("Got message: Exit\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Showing popup: a"), std::string::npos) << out;
}

// A text left open on the link takes the texts written after it as its own content. The renderer
// drops it once it has had no new byte for a second, saying so as it does for any invalid message;
// a Ping written after that is answered, and an Exit after a cut popup is obeyed. After 16 MiB of
// '[' the Ping is written as soon as the renderer has read the flood: it goes into the open array,
// and comes out on its own when the array is dropped.
// Reads the renderer's output until `line` is printed after its first `from` bytes, at most 15 s.
bool printed_after(RendererProgram& p, std::size_t from, const std::string& line) {
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (p.output().find(line, from) == std::string::npos && std::chrono::steady_clock::now() < end)
        p.read_until(std::string(1, '\0'), 50ms);  // a NUL, which no line holds: reads for 50 ms
    return p.output().find(line, from) != std::string::npos;
}

TEST(Program, ATextLeftOpenIsDroppedAfterASecondAndTheTextsAfterItAreRead) {
    struct Case {
        const char* what;
        std::string open;
        const char* dropped;  // what the renderer prints for it
    };
    const Case cases[] = {
        {"an unclosed array", "[", "Got invalid message: [91]\n"},
        {"an object cut after its key", R"({"a":)", "Got invalid message: [123, 34, 97, 34, 58]\n"},
        {"a popup cut after its key", R"({"ShowPopup":)",
         "Got invalid message: [123, 34, 83, 104, 111, 119, 80, 111, 112, 117, 112, 34, 58]\n"},
    };
    testsupport::TempEnv env;
    UiEnd ui;
    RendererProgram p({"--json", skydeck::testing::kStartedByUi, "--use-vulkan", "true"}, env.root());
    ASSERT_TRUE(ui.accept(p)) << p.output();
    std::size_t answered = 0;
    for (const Case& c : cases) {
        const std::size_t before = p.output().size();
        ui.write(c.open);
        // Printed only once it is dropped: a renderer that holds it prints nothing.
        EXPECT_TRUE(printed_after(p, before, c.dropped)) << c.what << "\n" << p.output().substr(before);
        ui.write(R"("Ping")");
        answered = ui.pongs(answered + 1, 15s);
        EXPECT_EQ(answered, static_cast<std::size_t>(&c - cases) + 1) << c.what << "\n" << p.output();
    }
    ui.write(std::string(16u << 20, '['));
    ASSERT_TRUE(ui.read_by_renderer());
    ui.write(R"("Ping")");
    EXPECT_EQ(ui.pongs(answered + 1, 15s), answered + 1) << "after 16 MiB of '['";

    const std::size_t before = p.output().size();
    ui.write(R"({"ShowPopup":)");
    EXPECT_TRUE(printed_after(p, before, cases[2].dropped)) << p.output().substr(before);
    ui.write(R"({"Exit":null})");
    EXPECT_EQ(p.wait(30s), 0) << p.output();
    const std::string& out = p.read_until("never");
    EXPECT_NE(out.find("Got message: Exit\n"), std::string::npos) << out;
}

// 2 MiB of junk on the link: what the renderer prints about it stays far below its size, and the
// link still answers.
TEST(Program, JunkOnTheLinkNeverGrowsTheOutputPastItsOwnSize) {
    testsupport::TempEnv env;
    UiEnd ui;
    RendererProgram p({"--json", skydeck::testing::kStartedByUi, "--use-vulkan", "true"}, env.root());
    ASSERT_TRUE(ui.accept(p)) << p.output();
    const std::size_t before = p.output().size();

    constexpr std::size_t kJunk = std::size_t{2} << 20;
    ui.write(testsupport::junk_bytes(kJunk, 7));
    ASSERT_TRUE(ui.read_by_renderer());
    // The junk's last bytes may take the first text after them with them (where the reads fell
    // in the junk decides): the next one comes.
    bool answered = false;
    for (int tries = 0; tries < 2 && !answered; ++tries) {
        ui.write(R"("Ping")");
        answered = ui.pongs(1, 15s) >= 1;
    }
    EXPECT_TRUE(answered) << "the link still answers";
    const std::string& out = p.read_until("Got message: Ping\n");
    ASSERT_NE(out.find("Got message: Ping\n", before), std::string::npos) << out.substr(before, 4096);
    EXPECT_LT(out.size() - before, kJunk);
    // What it says can be read: a few lines, and how many more there were.
    EXPECT_LT(out.size() - before, std::size_t{64} << 10) << out.substr(before, 4096);
    EXPECT_NE(out.find(" more invalid messages dropped\n", before), std::string::npos)
        << out.substr(before, 4096);
}

// Invalid messages in two bursts, the second within the second after the first one's summary, then
// the link ends: every message is on a line of its own or counted in a summary.
TEST(Program, TheMessagesDroppedLastAreCountedWhenTheLinkEnds) {
    struct Case {
        const char* what;
        bool exit;  // Exit after the burst; else the UI end goes and a SIGTERM follows
    };
    for (const Case c : {Case{"Exit after the burst", true}, Case{"the UI end goes, then SIGTERM", false}}) {
        SCOPED_TRACE(c.what);
        testsupport::TempEnv env;
        UiEnd ui;
        RendererProgram p({"--json", skydeck::testing::kStartedByUi, "--use-vulkan", "true"}, env.root());
        ASSERT_TRUE(ui.accept(p)) << p.output();
        const std::size_t before = p.output().size();
        constexpr int kBurst = 25;
        std::string burst;
        for (int i = 0; i < kBurst; ++i) burst += R"("Nope")";
        // The Pong is written once the first burst was read and its summary printed, on the same
        // thread.
        ui.write(burst + R"("Ping")");
        ASSERT_EQ(ui.pongs(1, 30s), 1u) << p.output();
        if (c.exit) {
            ui.write(burst + R"({"Exit":null})");
        } else {
            ui.write(burst);
            ASSERT_TRUE(ui.read_by_renderer());
            ui.close();
            ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
        }
        EXPECT_EQ(p.wait(30s), 0) << p.output();
        const std::string out = p.read_until("never").substr(before);
        int counted = 0;
        for (auto at = out.find("Got invalid message: "); at != std::string::npos;
             at = out.find("Got invalid message: ", at + 1))
            ++counted;
        const std::regex summary(R"((\d+) more invalid messages dropped\n)");
        for (std::sregex_iterator it(out.begin(), out.end(), summary), end; it != end; ++it)
            counted += std::stoi((*it)[1]);
        EXPECT_EQ(counted, 2 * kBurst) << out;
    }
}

TEST(Program, RemoteGlassesConnectStoreTheirFilesAndReportTheirLoss) {
    testsupport::TempEnv env;
    ScriptedTcpServer server("127.0.0.1", 0);
    ASSERT_TRUE(server.ok());
    std::vector<ScriptedTcpServer::Step> steps;
    for (int i = 0; i < 20; ++i) {
        const float half = 0.01f * static_cast<float>(i);
        const float q[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
        std::vector<std::uint8_t> record(16);
        std::memcpy(record.data(), q, sizeof q);  // little-endian host
        steps.push_back({record, i > 0});
    }
    steps.push_back({{}, true});  // then the connection closes
    server.serve(steps);
    const std::string json = R"({"ar_device":{"Remote":"127.0.0.1:)" + std::to_string(server.port()) +
                             R"("},"initial_rendering_monitors":[],"immersive_assets":[]})";
    RendererProgram p({"--json", json, "--use-vulkan", "true"}, env.root());
    std::string out = p.read_until("Showing popup: Glasses connected\n");
    ASSERT_NE(out.find("Showing popup: Glasses connected\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Starting ar_bridge\n"), std::string::npos);
    EXPECT_NE(out.find("Glasses local state: GlassState { name: \"remote\""), std::string::npos) << out;
    const auto storage = env.config_home() / "nuvik_xr" / "storage";
    EXPECT_TRUE(std::filesystem::exists(storage / "glasses_state_remote.json"));
    EXPECT_TRUE(std::filesystem::exists(storage / "calibration_data_remote.json"));
    for (int i = 0; i < 20; ++i) server.release();  // the turning stream, and the close after it
    out = p.read_until("Showing popup: Glasses disconnected\n");
    EXPECT_NE(out.find("Showing popup: ReadError: "), std::string::npos) << out;
    EXPECT_NE(out.find("Glasses disconnected: \"Remote\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Showing popup: Glasses disconnected\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Showing popup: GlassesError"), std::string::npos) << out;
}

}  // namespace
