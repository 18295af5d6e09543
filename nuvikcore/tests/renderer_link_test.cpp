// The renderer's socket thread against the library's socket service: both real, over the
// platform's local socket (a named pipe on Windows).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "nuvikcore/replies.hpp"
#include "posts.hpp"
#include "records/bridge.hpp"
#include "skydeck/scene_plugins/ui_link.hpp"
#include "socket_service.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using ::records::ClientMessage;
using ::records::ServerMessage;
using skydeck::scene_plugins::SharedList;

constexpr auto kPatience = std::chrono::seconds(10);

std::vector<ServerMessage> wait_for(SharedList<ServerMessage>& list, std::size_t n) {
    auto until = std::chrono::steady_clock::now() + kPatience;
    while (true) {
        {
            std::lock_guard lock(list.mutex);
            if (list.items.size() >= n || std::chrono::steady_clock::now() > until) return list.items;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A runtime folder of the test's own, private as the socket's folder must be (Linux), and the
// library's host posting to `posts`.
class RendererLink : public ::testing::Test {
  protected:
    void SetUp() override {
        std::error_code ignored;
        std::filesystem::permissions(env.runtime_dir(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ignored);
        ASSERT_TRUE(nuvikcore::host().install(posts.host()));
    }
    void TearDown() override { nuvikcore::host().clear(); }

    // Serving the renderer's socket, its stream items going to `posts`.
    void start(nuvikcore::SocketService& service) {
        service.set_sink(7);
        auto started = service.start();
        ASSERT_TRUE(started) << started.error();
    }

    testsupport::TempEnv env;
    nuvikcore::testing::Posts posts{kPatience};
};

// One renderer's socket thread, with lists of its own; asked to end when the object goes.
struct SocketThread {
    explicit SocketThread(std::vector<ClientMessage> queued = {}) {
        pending->items = std::move(queued);
        auto [to_thread, receiver] = base::unbounded<ClientMessage>();
        sender = std::move(to_thread);
        thread = std::jthread([this, receiver = std::move(receiver)](const std::stop_token& stop) mutable {
            skydeck::scene_plugins::run_ui_socket_client(std::move(receiver), incoming, pending, stop);
            ended = true;
        });
    }
    void stop() {
        thread.request_stop();
        thread.join();
    }

    std::shared_ptr<SharedList<ServerMessage>> incoming = std::make_shared<SharedList<ServerMessage>>();
    std::shared_ptr<SharedList<ClientMessage>> pending = std::make_shared<SharedList<ClientMessage>>();
    base::Sender<ClientMessage> sender;
    std::atomic<bool> ended{false};
    std::jthread thread;
};

TEST_F(RendererLink, TheSocketThreadTalksBothWaysWithTheServiceAndItsEndIsSeen) {
    {
        nuvikcore::SocketService service;
        ASSERT_NO_FATAL_FAILURE(start(service));

        // A message queued while no link was held goes first, as the renderer's are.
        SocketThread client({ClientMessage::add_display(1920, 1080)});
        auto& incoming = client.incoming;
        auto& pending = client.pending;
        auto& sender = client.sender;

        auto got = posts.wait_for<ClientMessage>(2);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], ClientMessage::of(ClientMessage::Kind::Connected));
        EXPECT_EQ(got[1], ClientMessage::add_display(1920, 1080));
        {
            std::lock_guard lock(pending->mutex);
            EXPECT_TRUE(pending->items.empty());
        }

        auto sent = service.send(ServerMessage::of(ServerMessage::Kind::Ping));
        ASSERT_TRUE(sent) << sent.error();
        auto received = wait_for(*incoming, 1);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], ServerMessage::of(ServerMessage::Kind::Ping));

        // Five each way, back to back: the reads may find them together, all arrive in order.
        ::records::RenderingWindow window;
        window.id = 42;
        window.name = "DP-2";
        const std::vector<ServerMessage> to_client = {
            ServerMessage::activate(window), ServerMessage::show_popup("hi \"there\""),
            ServerMessage::of(ServerMessage::Kind::StartCalibration), ServerMessage::deactivate(window),
            ServerMessage::of(ServerMessage::Kind::Pong)};
        for (const auto& message : to_client) {
            auto written = service.send(message);
            ASSERT_TRUE(written) << written.error();
        }
        const std::vector<ClientMessage> to_service = {
            ClientMessage::of(ClientMessage::Kind::Pong), ClientMessage::add_display(2560, 1440),
            ClientMessage::of(ClientMessage::Kind::CalibrationStarted), ClientMessage::copy_display(window),
            ClientMessage::of(ClientMessage::Kind::BringAppToCurrentDisplay)};
        for (const auto& message : to_service) ASSERT_TRUE(sender.send(message));

        received = wait_for(*incoming, 1 + to_client.size());
        ASSERT_EQ(received.size(), 1 + to_client.size());
        for (std::size_t i = 0; i < to_client.size(); ++i) EXPECT_EQ(received[1 + i], to_client[i]) << i;
        got = posts.wait_for<ClientMessage>(2 + to_service.size());
        ASSERT_EQ(got.size(), 2 + to_service.size());
        for (std::size_t i = 0; i < to_service.size(); ++i) EXPECT_EQ(got[2 + i], to_service[i]) << i;

        // The socket thread ends and closes its end: the service sees the renderer go.
        client.stop();
        got = posts.wait_for<ClientMessage>(3 + to_service.size());
        ASSERT_EQ(got.size(), 3 + to_service.size());
        EXPECT_EQ(got.back(), ClientMessage::of(ClientMessage::Kind::Disconnected));
        auto after = service.send(ServerMessage::of(ServerMessage::Kind::Ping));
        ASSERT_FALSE(after);
        EXPECT_EQ(after.error(), "no renderer is connected");
        {
            std::lock_guard lock(incoming->mutex);
            EXPECT_EQ(incoming->items.size(), 1 + to_client.size());  // no Exit: the thread was asked to end
        }
        service.stop();
    }
}

// A UI end that accepts the renderer and reads nothing: the socket thread's write of a text larger
// than the socket holds is cut after 5 s. That ends the link, whatever is still pending, and the
// cut message goes whole over the next link, to the library's service.
TEST_F(RendererLink, AWriteCutHalfWayEndsTheLinkAndTheMessageGoesWholeOverTheNext) {
    auto name = base::LocalSocketName::resolve("nuvikxr.sock");
    ASSERT_TRUE(name);
    ::records::RenderingWindow window;
    window.id = 7;
    window.name = std::string(std::size_t{512} * 1024, 'n');  // more than a socket or a pipe holds unread
    const auto big = ClientMessage::copy_display(window);
    const auto pong = ClientMessage::of(ClientMessage::Kind::Pong);

    std::shared_ptr<SharedList<ClientMessage>> pending;
    std::string printed, got;
    base::SocketError after;
    {
        auto listener = base::LocalSocketListener::bind(*name);
        ASSERT_TRUE(listener) << listener.error().message;
        ASSERT_TRUE(listener->set_nonblocking(true));
        ::testing::internal::CaptureStdout();
        SocketThread client({big, pong});
        pending = client.pending;
        ASSERT_TRUE(client.sender.send(pong));  // waiting in the channel: kept too, once
        auto server = listener->accept();
        for (int i = 0; i < 1000 && !server; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            server = listener->accept();
        }
        ASSERT_TRUE(server) << server.error().message;
        // The thread ends by itself; one that keeps the link is stopped after 20 s.
        for (int i = 0; i < 2000 && !client.ended; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool ended_by_itself = client.ended;
        client.stop();
        printed = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended_by_itself) << "the link was kept after a cut write\n" << printed;

        ASSERT_TRUE(server->set_nonblocking(true));
        std::array<char, 65536> buffer{};
        for (int idle = 0; idle < 500;) {
            auto n = server->read(buffer);
            if (n) {
                got.append(buffer.data(), *n);
            } else if (n.error().kind == base::SocketErrorKind::WouldBlock) {
                ++idle;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else {
                after = n.error();
                break;
            }
        }
    }
    EXPECT_NE(printed.find("Failed to write to socket: the peer has not read for 5 s; write abandoned "),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("so the connection sends nothing more\nDisconnected from UI socket.\n"),
              std::string::npos)
        << printed;
    // What the UI end got is the start of the cut text, then the end of the link.
    EXPECT_EQ(after.kind, base::SocketErrorKind::BrokenPipe) << after.message;
    const std::string text = big.to_json();
    ASSERT_LT(got.size(), text.size());
    EXPECT_EQ(text.compare(0, got.size(), got), 0);
    std::vector<ClientMessage> kept;
    {
        std::lock_guard lock(pending->mutex);
        kept = pending->items;
    }
    EXPECT_EQ(kept, (std::vector<ClientMessage>{big, pong}));

    // The next link, to the library: the cut message arrives whole.
    nuvikcore::SocketService service;
    ASSERT_NO_FATAL_FAILURE(start(service));
    SocketThread client(kept);
    auto items = posts.wait_for<ClientMessage>(3);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], ClientMessage::of(ClientMessage::Kind::Connected));
    EXPECT_EQ(items[1], big);
    EXPECT_EQ(items[2], pong);
    client.stop();
    service.stop();
}

// Two renderers' socket threads against the service: the second, connecting while the first is
// connected, is refused. It hears nothing the app sends, the app hears nothing of it, and the
// first's link goes on. (Linux: it connected and finds its server's end closed; a pipe's client
// may also find the server gone before it could ask who runs it, and fail to connect.)
TEST_F(RendererLink, ASecondRenderersSocketThreadIsRefusedWhileTheFirstIsConnected) {
    nuvikcore::SocketService service;
    ASSERT_NO_FATAL_FAILURE(start(service));
    SocketThread first;
    ASSERT_EQ(posts.wait_for<ClientMessage>(1).size(), 1u);

    ::testing::internal::CaptureStdout();
    std::string printed;
    std::vector<ServerMessage> received;
    {
        SocketThread second;
        // What the second writes is never read: once it finds its link closed, writing fails.
        for (int i = 0; i < 100; ++i) {
            (void)second.sender.send(ClientMessage::of(ClientMessage::Kind::CalibrationStarted));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(service.send(ServerMessage::show_popup("for the first")));
        received = wait_for(*first.incoming, 1);
        second.stop();
        printed = ::testing::internal::GetCapturedStdout();
        std::lock_guard lock(second.incoming->mutex);
        EXPECT_TRUE(second.incoming->items.empty()) << "the refused renderer heard the app";
    }
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], ServerMessage::show_popup("for the first"));
    const bool closed_end = printed.find("Successfully connected to UI socket.\n") != std::string::npos &&
                            printed.find("Failed to write to socket: ") != std::string::npos;
    const bool failed_connect = printed.find("Failed to connect to socket: ") != std::string::npos;
    EXPECT_TRUE(closed_end || failed_connect) << printed;
    // The app heard only the first: its Connected, nothing of the second.
    EXPECT_EQ(posts.wait_for<ClientMessage>(1),
              std::vector<ClientMessage>{ClientMessage::of(ClientMessage::Kind::Connected)});
    first.stop();
    service.stop();
}

}  // namespace
