// The UI link: connection timing, the socket thread against a test server, and the message
// exchange in the frame loop.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "base/local_socket.hpp"
#include "fixture.hpp"
#include "skydeck/scene_plugins/popup.hpp"
#include "skydeck/scene_plugins/ui_connector.hpp"
#include "skydeck/testing/ui_app_socket.hpp"

namespace {

using namespace skydeck;
using namespace skydeck::scene_plugins;
using namespace std::chrono_literals;
using skydeck::testing::Renderer;
using skydeck::testing::started_by_ui;
using Kind = ClientMessage::Kind;

// Runs frames until `done` holds; false after 5 s of real time.
bool run_until(Renderer& r, const std::function<bool()>& done,
               std::optional<engine::AppExit>* exit = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto e = r.app.update();
        if (exit && e) *exit = e;
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Reads from the server's end until `expected` bytes have come (5 s at most).
std::string read_bytes(base::LocalSocketStream& stream, std::size_t expected) {
    std::string got;
    std::array<char, 256> buffer{};
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.size() < expected && std::chrono::steady_clock::now() < deadline) {
        auto n = stream.read(std::span<char>(buffer));
        if (n && *n > 0) {
            got.append(buffer.data(), *n);
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    return got;
}

void write_client(Renderer& r, ClientMessage m) {
    r.send(std::move(m));
}

TEST(UiLink, NeverConnectsWhenNotStartedByTheUiApp) {
    Renderer r;
    r.app.run_frames(50);  // 5 s of frame time
    EXPECT_EQ(r.printed_count("Attempting to connect to UI socket..."), 0u);
}

TEST(UiLink, FirstAttemptAfterTwoSecondsAndNoRetryUntilASendFails) {
    Renderer r(started_by_ui());  // nobody listens
    while (r.world().resource<engine::Time>().elapsed() < 1900ms) r.app.update();
    EXPECT_EQ(r.printed_count("Attempting to connect to UI socket..."), 0u);
    r.app.update();
    ASSERT_GE(r.world().resource<engine::Time>().elapsed(), 2000ms);
    EXPECT_EQ(r.printed_count("Attempting to connect to UI socket..."), 1u);
    ASSERT_TRUE(run_until(r, [&] { return r.printed_starting("Failed to connect to socket: "); }));
    // The thread prints before it ends: wait until its end of the channel is gone too.
    ASSERT_TRUE(run_until(r, [&] { return r.world().resource<LocalSocket>().sender->is_disconnected(); }));
    r.app.run_frames(50);
    EXPECT_EQ(r.printed_count("Attempting to connect to UI socket..."), 1u)
        << "the link still counts as held";

    // The first outgoing message finds the thread gone: it is lost and the link dropped; the
    // second goes to pending, and the timer's next finish tries again.
    write_client(r, ClientMessage::of(Kind::RemoveAllDisplays));
    write_client(r, ClientMessage::of(Kind::CalibrationStarted));
    r.app.run_frames(2);  // written in the first, handed over in the second
    EXPECT_EQ(r.printed_count("Failed to send message to socket: sending on a closed channel"), 1u);
    EXPECT_FALSE(r.world().resource<LocalSocket>().sender);
    r.app.update();
    EXPECT_EQ(r.printed_count("Socket is not connected, adding message to pending messages"), 1u);
    EXPECT_EQ(r.world().resource<LocalSocket>().pending->items,
              (std::vector<ClientMessage>{ClientMessage::of(Kind::CalibrationStarted)}));
    r.app.run_frames(20);
    EXPECT_EQ(r.printed_count("Attempting to connect to UI socket..."), 2u);
}

TEST(UiLink, PendingHoldsNoDuplicates) {
    Renderer r;
    records::RenderingWindow a = skydeck::testing::glasses_window(), b = a;
    b.scale_factor = 1.5;
    for (const auto& m : {ClientMessage::of(Kind::RemoveAllDisplays),
                          ClientMessage::of(Kind::RemoveAllDisplays), ClientMessage::add_display(1920, 1080),
                          ClientMessage::add_display(1280, 720), ClientMessage::remove_display(a),
                          ClientMessage::remove_display(b), ClientMessage::remove_display(a)})
        write_client(r, m);
    r.app.run_frames(2);
    EXPECT_EQ(r.world().resource<LocalSocket>().pending->items.size(), 5u);
    EXPECT_EQ(r.printed_count("Socket is not connected, adding message to pending messages"), 5u);
}

TEST(UiLink, ConnectsFlushesPendingAnswersPingAndEndsOnExit) {
    Renderer r(started_by_ui());
    std::optional<base::LocalSocketListener> listener;
    ASSERT_NO_FATAL_FAILURE(skydeck::testing::listen_as_ui_app(listener));

    write_client(r, ClientMessage::add_display(1920, 1080));
    write_client(r, ClientMessage::of(Kind::RemoveAllDisplays));
    base::Result<base::LocalSocketStream, base::SocketError> server =
        base::make_unexpected(base::SocketError{});
    ASSERT_TRUE(run_until(r, [&] {
        if (!server) server = listener->accept();
        return static_cast<bool>(server);
    }));
    ASSERT_TRUE(server->set_nonblocking(true));
    ASSERT_TRUE(run_until(r, [&] { return r.printed_count("Successfully connected to UI socket.") == 1; }));
    std::string pending = R"({"AddDisplay":[1920.0,1080.0]})"
                          R"("RemoveAllDisplays")";
    EXPECT_EQ(read_bytes(*server, pending.size()), pending);

    // Two texts in one write, one text in two writes: each is one message.
    ASSERT_TRUE(server->write_all(R"("Ping""Ping")"));
    std::thread([&] {
        (void)server->write_all(R"({"ShowPo)");
        std::this_thread::sleep_for(20ms);
        (void)server->write_all("pup\":\"Hello\"}\n");
    }).join();
    std::string pongs = R"("Pong""Pong")";
    std::string got;
    ASSERT_TRUE(run_until(r, [&] {
        std::array<char, 64> buffer{};
        if (auto n = server->read(std::span<char>(buffer)); n && *n > 0) got.append(buffer.data(), *n);
        return got.size() >= pongs.size() && r.printed_count("Showing popup: Hello") == 1;
    }));
    EXPECT_EQ(got, pongs);
    EXPECT_EQ(r.printed_count("Got message: Ping"), 2u);
    EXPECT_EQ(r.count<Popup>(), 1u);

    ASSERT_TRUE(server->write_all(R"({"Nope":1})"));
    ASSERT_TRUE(run_until(r, [&] { return r.printed_starting("Got invalid message: [123, 34, 78"); }));
    // Bytes that start no JSON text are shown the same way.
    ASSERT_TRUE(server->write_all("hello"));
    ASSERT_TRUE(
        run_until(r, [&] { return r.printed_count("Got invalid message: [104, 101, 108, 108, 111]") == 1; }));

    ASSERT_TRUE(server->write_all(R"("Exit")"));
    std::optional<engine::AppExit> exit;
    ASSERT_TRUE(run_until(
        r, [&] { return exit.has_value(); }, &exit));
    EXPECT_TRUE(exit->is_success());
}

TEST(UiLink, AClosedUiEndIsPolledAndWritesFailWithoutEndingTheRenderer) {
    Renderer r(started_by_ui());
    std::optional<base::LocalSocketListener> listener;
    ASSERT_NO_FATAL_FAILURE(skydeck::testing::listen_as_ui_app(listener));
    {
        base::Result<base::LocalSocketStream, base::SocketError> server =
            base::make_unexpected(base::SocketError{});
        ASSERT_TRUE(run_until(r, [&] {
            if (!server) server = listener->accept();
            return server && r.printed_count("Successfully connected to UI socket.") == 1;
        }));
    }  // the UI app's end closes
    std::optional<engine::AppExit> exit;
    ASSERT_TRUE(run_until(
        r,
        [&] {
            if (r.printed_starting("Failed to write to socket: ")) return true;
            write_client(r, ClientMessage::of(Kind::CalibrationComplete));
            return false;
        },
        &exit));
    r.app.run_frames(5);
    EXPECT_FALSE(exit) << "a closed UI end is not a reason to end";
    EXPECT_EQ(r.printed_count("Disconnected from UI socket."), 0u);
    EXPECT_TRUE(r.world().resource<LocalSocket>().sender) << "the link stays held";
}

// When the run ends the socket thread is stopped and waited for: the UI app sees the link close
// while the renderer is still there.
TEST(UiLink, TheSocketThreadStopsWhenTheRunEnds) {
    Renderer r(started_by_ui());
    std::optional<base::LocalSocketListener> listener;
    ASSERT_NO_FATAL_FAILURE(skydeck::testing::listen_as_ui_app(listener));
    base::Result<base::LocalSocketStream, base::SocketError> server =
        base::make_unexpected(base::SocketError{});
    ASSERT_TRUE(run_until(r, [&] {
        if (!server) server = listener->accept();
        return server && r.printed_count("Successfully connected to UI socket.") == 1;
    }));
    ASSERT_TRUE(server->write_all(R"("Exit")"));
    std::optional<engine::AppExit> exit;
    ASSERT_TRUE(run_until(
        r, [&] { return exit.has_value(); }, &exit));

    EXPECT_TRUE(stop_socket_threads(r.world().resource<LocalSocket>(), 5s));
    ASSERT_TRUE(server->set_nonblocking(true));
    bool closed = false;
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         !closed && std::chrono::steady_clock::now() < deadline;) {
        std::array<char, 16> buffer{};
        auto got = server->read(std::span<char>(buffer));
        closed = got ? *got == 0 : got.error().kind != base::SocketErrorKind::WouldBlock;
        if (!closed) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(closed) << "the renderer's end of the link is closed";
    EXPECT_TRUE(stop_socket_threads(r.world().resource<LocalSocket>(), 5s)) << "twice is fine";
}

TEST(UiLink, MoveMouseToTheWindowCentre) {
    Renderer r;
    engine::Window w;
    w.resolution.set_physical(3840, 2160);
    w.resolution.scale_factor = 2.0;
    engine::Entity window = r.world().spawn(w, engine::PrimaryWindow{});
    r.world().resource<LocalSocket>().incoming->items.push_back(
        ServerMessage::of(ServerMessage::Kind::MoveMouseToArSpace));
    r.app.run_frames(2);
    const auto& moved = r.world().component<engine::Window>(window);
    ASSERT_TRUE(moved.cursor_position);
    EXPECT_EQ(*moved.cursor_position, glm::dvec2(1920.0, 1080.0));
    EXPECT_TRUE(moved.focused);
}

TEST(UiLink, ServerMessagesActOnTheRenderer) {
    Renderer r;
    auto& incoming = r.world().resource<LocalSocket>().incoming->items;
    incoming.push_back(ServerMessage::of(ServerMessage::Kind::StartCalibration));
    incoming.push_back(ServerMessage::activate(skydeck::testing::glasses_window(5)));
    incoming.push_back(ServerMessage::of(ServerMessage::Kind::Pong));
    r.app.run_frames(2);
    EXPECT_EQ(r.printed_count("Server requested calibration"), 1u);
    EXPECT_EQ(r.bridge.sent(),
              (std::vector<glasses::FusionCommand>{glasses::FusionCommand::StartCalibration}));
    EXPECT_EQ(r.count<screens::VideoRendererInfo>(), 1u);
    r.world().resource<LocalSocket>().incoming->items.push_back(
        ServerMessage::deactivate(skydeck::testing::glasses_window(5)));
    r.app.run_frames(2);
    EXPECT_EQ(r.count<screens::VideoRendererInfo>(), 0u);
    EXPECT_TRUE(r.world().resource<LocalSocket>().pending->items.empty())
        << "a Pong from the UI app is not answered";
}

}  // namespace
