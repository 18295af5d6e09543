// The socket server of the real library against a client made of the socket library's stream.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/json_stream.hpp"
#include "base/local_socket.hpp"
#include "common_qov/storage_manager.hpp"
#include "real_entries.hpp"
#include "records/messages.hpp"
#include "stderr_file.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/junk.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace nuvikcore_test;

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class SocketServer : public RealLibSocket {
  protected:
    base::LocalSocketStream connect() {
        auto name = base::LocalSocketName::resolve(common_qov::kSocketName);
        EXPECT_TRUE(name);
        auto stream = base::LocalSocketStream::connect(*name);
        EXPECT_TRUE(stream) << stream.error().message;
        return std::move(*stream);
    }
    void expect_items(std::size_t n) {
        EXPECT_TRUE(loop.run_until([&] { return received.size() >= n; })) << received.size() << " of " << n;
    }
    // Reads what the server sent until one whole message is there.
    ::records::ServerMessage read_message(base::LocalSocketStream& stream) {
        std::array<char, 1024> buffer{};
        while (true) {
            if (auto text = splitter.next()) {
                EXPECT_TRUE(*text);
                auto message = ::records::ServerMessage::from_json(**text);
                EXPECT_TRUE(message) << **text;
                return *message;
            }
            auto n = stream.read(buffer);
            if (!n) {
                ADD_FAILURE() << n.error().message;
                return {};
            }
            splitter.feed(std::string_view(buffer.data(), *n));
        }
    }

    base::json::TextSplitter splitter;
};

TEST_F(SocketServer, ARendererConnectsTalksBothWaysDisconnectsAndComesBack) {
    try {
        wait(service->sendEvent(ServerMessage::of(ServerMessage::Kind::Ping)));
        ADD_FAILURE() << "sent without a client";
    } catch (const NativeError& error) {
        EXPECT_EQ(error.message(), "no renderer is connected");
    }
    wait(service->startServer());
    wait(service->startServer());  // already serving: fine

    auto renderer = connect();
    expect_items(1);
    EXPECT_EQ(received[0], ClientMessage::of(ClientMessage::Kind::Connected));

    // Five messages written back to back, as the renderer does, all arrive in order.
    std::vector<::records::ClientMessage> sent = {
        ::records::ClientMessage::of(::records::ClientMessage::Kind::Ping),
        ::records::ClientMessage::add_display(2560, 1440),
        ::records::ClientMessage::of(::records::ClientMessage::Kind::CalibrationStarted),
        ::records::ClientMessage::copy_display(::records::RenderingWindow{}),
        ::records::ClientMessage::of(::records::ClientMessage::Kind::BringAppToCurrentDisplay)};
    for (const auto& message : sent) ASSERT_TRUE(renderer.write_all(message.to_json()));
    expect_items(6);
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[1], ClientMessage::of(ClientMessage::Kind::Ping));
    EXPECT_EQ(received[2], (ClientMessage::add_display(2560, 1440)));
    EXPECT_EQ(received[3], ClientMessage::of(ClientMessage::Kind::CalibrationStarted));
    ASSERT_EQ(received[4].kind, ClientMessage::Kind::CopyDisplay);
    EXPECT_EQ(received[5], ClientMessage::of(ClientMessage::Kind::BringAppToCurrentDisplay));

    RenderingWindow window;
    window.id = 42;
    window.name = "DP-2";
    window.window_type = RenderingWindowType::display(0, 60, false);
    wait(service->sendEvent(ServerMessage::activate(window)));
    wait(service->sendEvent(ServerMessage::show_popup("hi")));
    auto activate = read_message(renderer);
    EXPECT_EQ(activate.kind, ::records::ServerMessage::Kind::Activate);
    EXPECT_EQ(activate.window.id, 42u);
    EXPECT_EQ(read_message(renderer), ::records::ServerMessage::show_popup("hi"));

    renderer = {};
    expect_items(7);
    EXPECT_EQ(received[6], ClientMessage::of(ClientMessage::Kind::Disconnected));
    EXPECT_ANY_THROW(wait(service->sendEvent(ServerMessage::of(ServerMessage::Kind::Ping))));

    auto again = connect();
    expect_items(8);
    EXPECT_EQ(received[7], ClientMessage::of(ClientMessage::Kind::Connected));
    wait(service->sendEvent(ServerMessage::of(ServerMessage::Kind::StartCalibration)));
    EXPECT_EQ(read_message(again),
              ::records::ServerMessage::of(::records::ServerMessage::Kind::StartCalibration));
}

TEST_F(SocketServer, BadMessagesAreSkippedAndTheStreamGoesOn) {
    wait(service->startServer());
    auto renderer = connect();
    ASSERT_TRUE(renderer.write_all("{\"NoSuchMessage\": 1}"));
    ASSERT_TRUE(renderer.write_all("]]"));
    ASSERT_TRUE(renderer.write_all("{\"AddDisplay\": [1, \"wide\"]}"));
    // A text cut in two arrives whole.
    ASSERT_TRUE(renderer.write_all("{\"AddDispl"));
    ASSERT_TRUE(renderer.write_all("ay\": [800.0, 600.0]}"));
    ASSERT_TRUE(renderer.write_all("\"Pong\""));
    expect_items(3);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[1], (ClientMessage::add_display(800, 600)));
    EXPECT_EQ(received[2], ClientMessage::of(ClientMessage::Kind::Pong));
}

// While a renderer is connected, a second one is refused: its connection is closed at once, the
// app hears nothing of it, and the log names its process in one line. Once the first has gone,
// a renderer is served again.
TEST_F(SocketServer, ASecondRendererIsRefusedWhileOneIsConnected) {
    wait(service->startServer());
    auto first = connect();
    expect_items(1);
    std::string log;
    {
        StderrFile stderr_file;
        auto second = connect();
        // The second finds the end of its link, with nothing sent to it (within 10 s).
        ASSERT_TRUE(second.set_nonblocking(true));
        std::array<char, 64> buffer{};
        auto read = second.read(buffer);
        for (int i = 0; i < 1000 && !read && read.error().kind == base::SocketErrorKind::WouldBlock; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            read = second.read(buffer);
        }
        ASSERT_FALSE(read) << "the refused renderer got bytes";
        EXPECT_EQ(read.error().kind, base::SocketErrorKind::BrokenPipe) << read.error().message;
        auto written = second.write_all(R"("Ping")");
        for (int i = 0; i < 100 && written; ++i) written = second.write_all(R"("Ping")");
        EXPECT_FALSE(written) << "the refused renderer's writes go on";
        log = stderr_file.contents();
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string process = "process " + std::to_string(::getpid()) + " (" + self + ")";
    EXPECT_EQ(count(log, "refused"), 1u) << log;
    EXPECT_NE(
        log.find("refused the renderer of " + process + ": the renderer of " + process + " is connected\n"),
        std::string::npos)
        << log;
    loop.run_pending();
    EXPECT_EQ(received.size(), 1u) << "the app heard of the refused renderer";

    // The first still gets what the app sends.
    wait(service->sendEvent(ServerMessage::of(ServerMessage::Kind::Pong)));
    EXPECT_EQ(read_message(first), ::records::ServerMessage::of(::records::ServerMessage::Kind::Pong));
    first = {};
    expect_items(2);
    EXPECT_EQ(received[1], ClientMessage::of(ClientMessage::Kind::Disconnected));
    auto next = connect();
    expect_items(3);
    EXPECT_EQ(received[2], ClientMessage::of(ClientMessage::Kind::Connected));
    wait(service->sendEvent(ServerMessage::of(ServerMessage::Kind::Ping)));
    EXPECT_EQ(read_message(next), ::records::ServerMessage::of(::records::ServerMessage::Kind::Ping));
}

// A renderer that writes as fast as it can while the app is busy (its loop does not run): the
// library stops reading once the bound of its messages waits for the app, so the renderer's
// writes stall instead of the app's memory growing; when the app runs again every message
// arrives, in order, and the link goes on.
TEST_F(SocketServer, ARendererThatFloodsABusyAppIsHeldBackAndLosesNothing) {
    constexpr std::size_t kWaitingItems = 4096;  // the library's bound
    wait(service->startServer());
    auto renderer = connect();
    expect_items(1);
    ASSERT_TRUE(renderer.set_nonblocking(true));
    // One Pong a write until a write finds no room for 5 s; so many that a library that reads
    // everything gives up the count.
    constexpr std::size_t kAtMost = 200'000;
    std::size_t written = 0;
    base::Result<void, base::SocketError> last;
    while (written < kAtMost && (last = renderer.write_all(R"("Pong")"))) ++written;
    ASSERT_LT(written, kAtMost) << "the library read everything while the app took nothing; "
                                << loop.waiting() << " tasks wait";
    EXPECT_EQ(last.error().kind, base::SocketErrorKind::WouldBlock) << last.error().message;
    EXPECT_FALSE(last.error().cut) << last.error().message;
    EXPECT_LE(loop.waiting(), kWaitingItems);

    ASSERT_TRUE(loop.run_until([&] { return received.size() >= 1 + written; }, std::chrono::seconds(60)))
        << received.size() << " of " << 1 + written;
    EXPECT_EQ(received.size(), 1 + written);
    EXPECT_EQ(std::count(received.begin(), received.end(), ClientMessage::of(ClientMessage::Kind::Pong)),
              static_cast<std::ptrdiff_t>(written));
    ASSERT_TRUE(renderer.write_all(R"("Ping")"));
    expect_items(2 + written);
    EXPECT_EQ(received.back(), ClientMessage::of(ClientMessage::Kind::Ping));
}

// A text that the renderer leaves open would take what it writes next as its own content: the
// library drops it once it has had no new byte for a second, and a lone message after that
// reaches the app.
TEST_F(SocketServer, AMessageAfterATextLeftOpenIsDeliveredOnceTheOpenTextIsDropped) {
    wait(service->startServer());
    auto renderer = connect();
    expect_items(1);
    const std::vector<std::string> open = {R"({"ShowPopup":)", "[", R"({"a":)"};
    for (const auto& text : open) {
        const std::size_t before = received.size();
        {
            StderrFile stderr_file;
            ASSERT_TRUE(renderer.write_all(text));
            const std::string dropped =
                "a JSON text that stayed open with no new byte for 1000 ms was dropped: " + text;
            // Nothing else says that it was dropped; a library that holds it says nothing in 15 s.
            for (int i = 0; i < 1500 && stderr_file.contents().find(dropped) == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_NE(stderr_file.contents().find(dropped), std::string::npos)
                << text << ": " << stderr_file.contents();
        }
        ASSERT_TRUE(renderer.write_all(R"("CalibrationComplete")"));
        expect_items(before + 1);
        ASSERT_EQ(received.size(), before + 1) << text;
        EXPECT_EQ(received.back(), ClientMessage::of(ClientMessage::Kind::CalibrationComplete)) << text;
    }
}

// A renderer that stops reading: the library goes on answering at once, the stuck connection is
// closed, and what the renderer got holds whole texts and at most one cut text at its end.
TEST_F(SocketServer, ARendererThatStopsReadingStallsNothingAndNeverGetsACutTextFollowedByAnother) {
    using namespace std::chrono_literals;
    // Far below the 5 s that one write may wait for the renderer: only a send that waits on the
    // renderer takes this long.
    constexpr auto kAtOnce = 3s;
    wait(service->startServer());
    auto stuck = connect();
    expect_items(1);

    const std::string popup(100'000, 'x');
    std::vector<std::string> texts;
    for (int i = 0; i < 6; ++i) {
        ServerMessage message{ServerMessage::show_popup(popup + std::to_string(i))};
        texts.push_back(::records::ServerMessage::show_popup(popup + std::to_string(i)).to_json());
        auto sent = service->sendEvent(message);
        ASSERT_TRUE(loop.run_until([&] { return sent.is_ready(); }, kAtOnce)) << "send " << i << " waited";
        EXPECT_NO_THROW(sent.get()) << "queued";
        auto other = hasAccessibilityPermission(api());
        ASSERT_TRUE(loop.run_until([&] { return other.is_ready(); }, kAtOnce))
            << "another call waited behind send " << i;
    }
    // The queue is bounded (64 texts): a send past it fails at once, and says why.
    std::string refused;
    for (int i = 0; i < 200 && refused.empty(); ++i) {
        auto sent = service->sendEvent(ServerMessage::of(ServerMessage::Kind::Ping));
        ASSERT_TRUE(loop.run_until([&] { return sent.is_ready(); }, kAtOnce));
        try {
            sent.get();
        } catch (const NativeError& error) {
            refused = error.message();
        }
    }
    EXPECT_NE(refused.find("the renderer is not reading"), std::string::npos) << refused;

    // The write that cannot finish closes the connection.
    ASSERT_TRUE(loop.run_until([&] { return received.size() >= 2; }, 20s)) << "the stuck connection stays";
    EXPECT_EQ(received[1], ClientMessage::of(ClientMessage::Kind::Disconnected));
    try {
        wait(service->sendEvent(ServerMessage::of(ServerMessage::Kind::Ping)));
        ADD_FAILURE() << "sent to a closed connection";
    } catch (const NativeError& error) {
        EXPECT_EQ(error.message(), "no renderer is connected");
    }

    // All the stuck renderer finds: whole popups in order, then at most the start of the next.
    std::string got;
    std::array<char, 65536> buffer{};
    while (auto n = stuck.read(buffer)) got.append(buffer.data(), *n);
    std::size_t at = 0, whole = 0;
    while (whole < texts.size() && got.compare(at, texts[whole].size(), texts[whole]) == 0)
        at += texts[whole++].size();
    ASSERT_LT(whole, texts.size()) << "the renderer got everything: it did read";
    EXPECT_EQ(texts[whole].compare(0, got.size() - at, got, at), 0)
        << whole << " whole texts, then " << got.size() - at << " bytes that are not the start of the next";

    // The next renderer gets whole texts only.
    auto next = connect();
    expect_items(3);
    EXPECT_EQ(received[2], ClientMessage::of(ClientMessage::Kind::Connected));
    wait(service->sendEvent(ServerMessage::of(ServerMessage::Kind::Ping)));
    wait(service->sendEvent(ServerMessage::show_popup("after")));
    EXPECT_EQ(read_message(next), ::records::ServerMessage::of(::records::ServerMessage::Kind::Ping));
    EXPECT_EQ(read_message(next), ::records::ServerMessage::show_popup("after"));
    EXPECT_EQ(splitter.buffered(), 0u);
}

// Renderers that connect, write one message and go, one after another: each one's message is
// delivered, between its Connected and its Disconnected, however soon the next one comes.
TEST_F(SocketServer, ConnectAndCloseChurnLosesNoMessageThatWasWritten) {
    constexpr int kRenderers = 2000;
    wait(service->startServer());
    // From a thread of their own, while the app's loop runs: the library holds back what the app
    // has not taken.
    std::thread renderers([] {
        auto name = base::LocalSocketName::resolve(common_qov::kSocketName);
        for (int i = 0; i < kRenderers; ++i) {
            auto renderer = base::LocalSocketStream::connect(*name);
            ASSERT_TRUE(renderer) << renderer.error().message;
            ASSERT_TRUE(renderer->write_all(i % 2 ? R"("Pong")" : R"("Ping")"));
        }
    });
    EXPECT_TRUE(loop.run_until([&] { return received.size() >= std::size_t{3} * kRenderers; },
                               std::chrono::seconds(60)))
        << received.size();
    renderers.join();
    ASSERT_EQ(received.size(), 3u * kRenderers);
    for (int i = 0; i < kRenderers; ++i) {
        const auto at = 3 * static_cast<std::size_t>(i);
        EXPECT_EQ(received[at], ClientMessage::of(ClientMessage::Kind::Connected)) << i;
        EXPECT_EQ(received[at + 1], i % 2 ? ClientMessage::of(ClientMessage::Kind::Pong)
                                          : ClientMessage::of(ClientMessage::Kind::Ping))
            << i;
        EXPECT_EQ(received[at + 2], ClientMessage::of(ClientMessage::Kind::Disconnected)) << i;
    }
}

// What the library logs of the renderer's bad bytes: the text itself when it is plain text, else
// the bytes as numbers, as the renderer prints them; never raw binary or a line break.
TEST_F(SocketServer, LogLinesShowTheRenderersBytesAsTextOnlyWhenTheyArePlainText) {
    struct Case {
        std::string bytes;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {R"({"Nope":1})", "): {\"Nope\":1}\n"},
        {"\"caf\xc3\xa9\"", ": \"caf\xc3\xa9\"\n"},
        {"{\"Nope\":\n1}", "): [123, 34, 78, 111, 112, 101, 34, 58, 10, 49, 125]\n"},
        {"\x01\x02\xff",
         "skipped bytes from the renderer: bytes that open no JSON text were dropped: [1, 2, 255]\n"},
        {"{\"a\":\"\x01",
         "skipped bytes from the renderer: a JSON text that cannot go on was dropped: a control "
         "character inside a string: [123, 34, 97, 34, 58, 34, 1]\n"},
        {"\"caf\xe9\"", "a byte that is not UTF-8 inside a string: [34, 99, 97, 102, 233, 34]\n"},
    };
    wait(service->startServer());
    auto renderer = connect();
    expect_items(1);
    for (const auto& c : cases) {
        std::size_t before = received.size();
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(renderer.write_all(c.bytes + R"( "Pong")"));
        // The Pong comes after the bad bytes were logged, on the same reading thread.
        bool answered = loop.run_until([&] { return received.size() > before; });
        std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(answered);
        EXPECT_EQ(received.back(), ClientMessage::of(ClientMessage::Kind::Pong));
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        for (char raw : {'\x01', '\x02', '\xff', '\xe9'}) EXPECT_EQ(log.find(raw), std::string::npos) << log;
    }
}

// 2 MiB of junk from the renderer's end: the log about it stays far below its size, and the
// message after it still arrives.
TEST_F(SocketServer, JunkNeverGrowsTheLogPastItsOwnSize) {
    wait(service->startServer());
    auto renderer = connect();
    expect_items(1);
    constexpr std::size_t kJunk = std::size_t{2} << 20;
    const std::string junk = testsupport::junk_bytes(kJunk, 11);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(renderer.write_all(junk));
    // The junk's last bytes may take the first text after them with them: the next one comes.
    bool answered = false;
    for (int tries = 0; tries < 2 && !answered; ++tries) {
        ASSERT_TRUE(renderer.write_all(R"("Pong")"));
        answered = loop.run_until([&] { return received.size() >= 2; }, std::chrono::seconds(5));
    }
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered);
    EXPECT_EQ(received.back(), ClientMessage::of(ClientMessage::Kind::Pong));
    EXPECT_LT(log.size(), kJunk);
    EXPECT_LT(log.size(), std::size_t{64} << 10) << log.substr(0, 4096);
    EXPECT_NE(log.find(" more invalid messages dropped\n"), std::string::npos) << log.substr(0, 4096);
}

// Invalid messages in two bursts, the second within the second after the first one's summary, then
// the renderer goes: every message is on a line of its own or counted in a summary.
TEST_F(SocketServer, TheMessagesDroppedLastAreCountedWhenTheRendererGoes) {
    wait(service->startServer());
    auto renderer = connect();
    expect_items(1);
    constexpr int kBurst = 25;
    std::string burst;
    for (int i = 0; i < kBurst; ++i) burst += R"("Nope")";
    ::testing::internal::CaptureStderr();
    // The Pong comes once the first burst was read, and its summary is written on the same
    // thread before anything more is read.
    ASSERT_TRUE(renderer.write_all(burst + R"("Pong")"));
    expect_items(2);
    ASSERT_TRUE(renderer.write_all(burst));
    renderer = {};
    expect_items(3);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(received.back(), ClientMessage::of(ClientMessage::Kind::Disconnected));
    int counted = 0;
    for (auto at = log.find("skipped a message from the renderer"); at != std::string::npos;
         at = log.find("skipped a message from the renderer", at + 1))
        ++counted;
    const std::regex summary(R"((\d+) more invalid messages dropped\n)");
    for (std::sregex_iterator it(log.begin(), log.end(), summary), end; it != end; ++it)
        counted += std::stoi((*it)[1]);
    EXPECT_EQ(counted, 2 * kBurst) << log;
}

}  // namespace

namespace {

TEST(SocketServerShutdown, TheServerGoesWhenTheAppsLoopEnds) {
    testsupport::TempEnv env;
    std::filesystem::permissions(env.runtime_dir(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    auto name = base::LocalSocketName::resolve(common_qov::kSocketName);
    ASSERT_TRUE(name);
    std::unique_ptr<nuvik_native::SocketService> kept;  // the handle outlives the loop
    {
        nuvik_native::ManualLoop loop;
        nuvik_native::NativeLib lib;
        auto ready = lib.init(loop, nvx::testing::realLibraryIn(NV_REAL_LIB_DIR));
        ASSERT_TRUE(loop.run_until([&] { return ready.is_ready(); }));
        auto created = nuvik_native::SocketService::newInstance(lib.api());
        ASSERT_TRUE(loop.run_until([&] { return created.is_ready(); }));
        kept = std::make_unique<nuvik_native::SocketService>(created.get());
        auto started = kept->startServer();
        ASSERT_TRUE(loop.run_until([&] { return started.is_ready(); }));
        started.get();
        EXPECT_TRUE(base::LocalSocketStream::connect(*name));
    }
    // The app hands its loop's end to the library once per process: in a program of many
    // tests, the first loop's. This is what that hand-over calls.
    nuvikcore_test::shutdown_library();
    EXPECT_FALSE(base::LocalSocketStream::connect(*name)) << "still served after the app's loop ended";
    EXPECT_FALSE(std::filesystem::exists(name->path()));
    kept.reset();
}

}  // namespace
