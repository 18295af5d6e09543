#pragma once
// What the local socket does alike on every platform, as one suite of tests that each platform's
// test program instantiates with its own `Platform`:
//
//   struct Platform {
//       LocalSocketName name();                      // a name no other run uses
//       static constexpr std::size_t kLargeWrite;    // more than the system buffers at once
//       static constexpr std::array kWriteModes;     // non-blocking or not, for the large write
//       static constexpr bool kClientsWaitToBeAccepted;  // several connect before any is accepted
//       static constexpr std::string_view kNoServerText; // the system's text for a name nobody serves
//       struct DefaultWriteFaults;                   // while alive, a write fault does what the
//                                                    // system does by default
//   };
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/json_stream.hpp"
#include "base/local_socket.hpp"

namespace base::socket_tests {

inline LocalSocketListener listen(const LocalSocketName& at) {
    auto listener = LocalSocketListener::bind(at);
    EXPECT_TRUE(listener) << listener.error().message;
    return std::move(*listener);
}
inline LocalSocketStream connect(const LocalSocketName& at) {
    auto client = LocalSocketStream::connect(at);
    EXPECT_TRUE(client) << client.error().message;
    return std::move(*client);
}
inline LocalSocketStream accept(LocalSocketListener& listener) {
    auto stream = listener.accept();
    EXPECT_TRUE(stream) << stream.error().message;
    return std::move(*stream);
}

// Reads until `count` bytes came or the peer is gone, in blocking mode.
inline std::string read_exactly(LocalSocketStream& stream, std::size_t count) {
    std::string got;
    std::array<char, 1024> buffer{};
    while (got.size() < count) {
        auto n = stream.read(buffer);
        if (!n) break;
        got.append(buffer.data(), *n);
    }
    return got;
}

// Polls a non-blocking read until it gives something other than WouldBlock (bounded).
inline Result<std::size_t, SocketError> read_when_ready(LocalSocketStream& stream, std::span<char> buffer) {
    for (int turn = 0;; ++turn) {
        auto n = stream.read(buffer);
        if (n || n.error().kind != SocketErrorKind::WouldBlock || turn == 500) return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

template <class Platform>
class LocalSocket : public ::testing::Test {
  protected:
    LocalSocketName name() { return platform.name(); }

    Platform platform;
};

TYPED_TEST_SUITE_P(LocalSocket);

TYPED_TEST_P(LocalSocket, ServerAndClientExchangeTexts) {
    auto at = this->name();
    auto listener = listen(at);
    auto client = connect(at);
    auto server = accept(listener);

    ASSERT_TRUE(client.write_all(R"({"AddDisplay":[1920.0,1080.0]})"));
    EXPECT_EQ(read_exactly(server, 30), R"({"AddDisplay":[1920.0,1080.0]})");
    // Two texts in one write reach the other side as two messages through the splitter.
    ASSERT_TRUE(server.write_all(R"("Ping"{"ShowPopup":"a } b"})"));
    json::TextSplitter splitter;
    std::vector<std::string> texts;
    std::array<char, 1024> buffer{};
    ASSERT_TRUE(client.set_nonblocking(true));  // a splitter that misses a text fails, not hangs
    while (texts.size() < 2) {
        auto n = read_when_ready(client, buffer);
        ASSERT_TRUE(n) << n.error().message;
        splitter.feed(std::string_view(buffer.data(), *n));
        while (auto item = splitter.next()) texts.push_back(item->value());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{R"("Ping")", R"({"ShowPopup":"a } b"})"}));
}

TYPED_TEST_P(LocalSocket, LargeWriteArrivesWholeInPieces) {
    auto at = this->name();
    auto listener = listen(at);
    const std::string big(TypeParam::kLargeWrite, 'x');  // more than the buffers: write_all must loop
    for (bool nonblocking : TypeParam::kWriteModes) {
        SCOPED_TRACE(nonblocking ? "non-blocking" : "blocking");
        auto client = connect(at);
        auto server = accept(listener);
        // Non-blocking, it waits for room instead of giving up half way.
        ASSERT_TRUE(client.set_nonblocking(nonblocking));
        // The writer owns the client, so a failed write ends the reader's wait too.
        std::thread writer([&big, client = std::move(client)]() mutable {
            auto written = client.write_all(big);
            EXPECT_TRUE(written) << written.error().message;
        });
        const std::string got = read_exactly(server, big.size());
        writer.join();
        EXPECT_EQ(got.size(), big.size());
        EXPECT_TRUE(got == big) << "the bytes came changed";
    }
}

TYPED_TEST_P(LocalSocket, NonBlockingReadSaysWouldBlockWhenNothingWaits) {
    auto at = this->name();
    auto listener = listen(at);
    auto client = connect(at);
    auto server = accept(listener);
    ASSERT_TRUE(client.set_nonblocking(true));
    std::array<char, 1024> buffer{};
    auto nothing = client.read(buffer);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().kind, SocketErrorKind::WouldBlock) << nothing.error().message;

    ASSERT_TRUE(server.write_all("\"Exit\""));
    auto n = read_when_ready(client, buffer);
    ASSERT_TRUE(n) << n.error().message;
    EXPECT_EQ(std::string_view(buffer.data(), *n), "\"Exit\"");
}

// A peer that has gone: reading says so, blocking or not, and so does writing, which never ends
// the program (as a write to a closed socket does by default on POSIX).
TYPED_TEST_P(LocalSocket, ClosedPeerIsBrokenPipeAndWritingToItDoesNotKill) {
    auto at = this->name();
    auto listener = listen(at);
    auto blocking = connect(at);
    { auto first = accept(listener); }
    auto nonblocking = connect(at);
    ASSERT_TRUE(nonblocking.set_nonblocking(true));
    { auto second = accept(listener); }

    std::array<char, 64> buffer{};
    auto a = blocking.read(buffer);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().kind, SocketErrorKind::BrokenPipe) << a.error().message;
    auto b = read_when_ready(nonblocking, buffer);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().kind, SocketErrorKind::BrokenPipe) << b.error().message;

    base::Result<void, SocketError> written, again;
    {
        [[maybe_unused]] typename TypeParam::DefaultWriteFaults as_by_default;
        written = blocking.write_all(R"({"AddDisplay":[1.0,2.0]})");
        again = nonblocking.write_all("\"Pong\"");
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, SocketErrorKind::BrokenPipe) << written.error().message;
    EXPECT_NE(written.error().message.find("os error"), std::string::npos) << written.error().message;
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, SocketErrorKind::BrokenPipe) << again.error().message;

    // A stream made non-blocking after its peer went reads the same.
    ASSERT_TRUE(blocking.set_nonblocking(true));
    auto polled = blocking.read(buffer);
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().kind, SocketErrorKind::BrokenPipe) << polled.error().message;
}

TYPED_TEST_P(LocalSocket, SplitHalvesWorkFromTwoThreads) {
    auto at = this->name();
    auto listener = listen(at);
    auto [reader, writer] = connect(at).split();
    auto server = accept(listener);

    // One thread waits in a blocking read while the other writes on the same link.
    std::string got;
    std::thread reading([&reader = reader, &got] {
        std::array<char, 16> buffer{};
        while (got.size() < 6) {
            auto n = reader.read(buffer);
            if (!n) return;
            got.append(buffer.data(), *n);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most likely inside its read by now
    ASSERT_TRUE(writer.write_all("\"Ping\""));
    EXPECT_EQ(read_exactly(server, 6), "\"Ping\"");
    ASSERT_TRUE(server.write_all("\"Pong\""));
    reading.join();
    EXPECT_EQ(got, "\"Pong\"");
}

TYPED_TEST_P(LocalSocket, ServesSeveralClientsAcceptsWithoutWaitingAndRefusesASecondServer) {
    auto at = this->name();
    auto listener = listen(at);
    ASSERT_TRUE(listener.set_nonblocking(true));
    auto none = listener.accept();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, SocketErrorKind::WouldBlock);

    auto second_server = LocalSocketListener::bind(at);
    ASSERT_FALSE(second_server);

    std::vector<LocalSocketStream> clients, served;
    for (int i = 0; i < 2; ++i) {
        clients.push_back(connect(at));
        if (!TypeParam::kClientsWaitToBeAccepted) served.push_back(accept(listener));
    }
    if (TypeParam::kClientsWaitToBeAccepted)
        for (int i = 0; i < 2; ++i) served.push_back(accept(listener));
    ASSERT_EQ(served.size(), 2u);
    ASSERT_TRUE(clients[0].write_all("1"));
    ASSERT_TRUE(clients[1].write_all("2"));
    EXPECT_EQ(read_exactly(served[0], 1), "1");
    EXPECT_EQ(read_exactly(served[1], 1), "2");
    // Accepted streams block, whatever the listener does.
    ASSERT_TRUE(served[1].write_all("back"));
    EXPECT_EQ(read_exactly(clients[1], 4), "back");
}

TYPED_TEST_P(LocalSocket, ConnectWithoutServerFailsWithTheSystemText) {
    auto client = LocalSocketStream::connect(this->name());
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().kind, SocketErrorKind::Other);
    EXPECT_NE(client.error().message.find(TypeParam::kNoServerText), std::string::npos)
        << client.error().message;
}

REGISTER_TYPED_TEST_SUITE_P(LocalSocket, ServerAndClientExchangeTexts, LargeWriteArrivesWholeInPieces,
                            NonBlockingReadSaysWouldBlockWhenNothingWaits,
                            ClosedPeerIsBrokenPipeAndWritingToItDoesNotKill, SplitHalvesWorkFromTwoThreads,
                            ServesSeveralClientsAcceptsWithoutWaitingAndRefusesASecondServer,
                            ConnectWithoutServerFailsWithTheSystemText);

}  // namespace base::socket_tests
