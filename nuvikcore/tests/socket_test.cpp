// The socket server of the real library against a client made of the socket library's stream.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "base/json_stream.hpp"
#include "base/local_socket.hpp"
#include "common_qov/storage_manager.hpp"
#include "ipc_messages/messages.hpp"
#include "real_lib.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace nuvikcore_test;
namespace client = nuvik_native::client;

class SocketServer : public RealLib {
protected:
    void SetUp() override {
        RealLib::SetUp();
        std::filesystem::permissions(env.runtime_dir(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        service = std::make_unique<SocketService>(wait(SocketService::newInstance(api())));
        messages = service->clientMessages();
        messages.listen([this](const ClientMessage& m) { received.push_back(m); },
                                         [this](std::exception_ptr) { ++stream_errors; });
    }
    void TearDown() override { EXPECT_EQ(stream_errors, 0); }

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
    ipc_messages::ServerMessage read_message(base::LocalSocketStream& stream) {
        std::array<char, 1024> buffer{};
        while (true) {
            if (auto text = splitter.next()) {
                EXPECT_TRUE(*text);
                auto message = ipc_messages::ServerMessage::from_json(**text);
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

    testsupport::TempEnv env;
    std::unique_ptr<SocketService> service;
    NativeStream<ClientMessage> messages;
    std::vector<ClientMessage> received;
    int stream_errors = 0;
    base::json::TextSplitter splitter;
};

TEST_F(SocketServer, ARendererConnectsTalksBothWaysDisconnectsAndComesBack) {
    try {
        wait(service->sendEvent(ServerMessage{server::Ping{}}));
        ADD_FAILURE() << "sent without a client";
    } catch (const NativeError& error) {
        EXPECT_EQ(error.message(), "no renderer is connected");
    }
    wait(service->startServer());
    wait(service->startServer());  // already serving: fine

    auto renderer = connect();
    expect_items(1);
    EXPECT_EQ(received[0], ClientMessage{client::Connected{}});

    // Five messages written back to back, as the renderer does, all arrive in order.
    std::vector<ipc_messages::ClientMessage> sent = {
        ipc_messages::ClientMessage::of(ipc_messages::ClientMessage::Kind::Ping),
        ipc_messages::ClientMessage::add_display(2560, 1440),
        ipc_messages::ClientMessage::of(ipc_messages::ClientMessage::Kind::CalibrationStarted),
        ipc_messages::ClientMessage::copy_display(common_qov::RenderingWindow{}),
        ipc_messages::ClientMessage::of(ipc_messages::ClientMessage::Kind::BringAppToCurrentDisplay)};
    for (const auto& message : sent) ASSERT_TRUE(renderer.write_all(message.to_json()));
    expect_items(6);
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[1], ClientMessage{client::Ping{}});
    EXPECT_EQ(received[2], (ClientMessage{client::AddDisplay{2560, 1440}}));
    EXPECT_EQ(received[3], ClientMessage{client::CalibrationStarted{}});
    ASSERT_TRUE(std::holds_alternative<client::CopyDisplay>(received[4].value));
    EXPECT_EQ(received[5], ClientMessage{client::BringAppToCurrentDisplay{}});

    RenderingWindow window;
    window.id = 42;
    window.name = "DP-2";
    window.window_type.value = RenderingWindowDisplay{0, 60, false};
    wait(service->sendEvent(ServerMessage{server::Activate{window}}));
    wait(service->sendEvent(ServerMessage{server::ShowPopup{"hi"}}));
    auto activate = read_message(renderer);
    EXPECT_EQ(activate.kind, ipc_messages::ServerMessage::Kind::Activate);
    EXPECT_EQ(activate.window.id, 42u);
    EXPECT_EQ(read_message(renderer), ipc_messages::ServerMessage::show_popup("hi"));

    renderer = {};
    expect_items(7);
    EXPECT_EQ(received[6], ClientMessage{client::Disconnected{}});
    EXPECT_ANY_THROW(wait(service->sendEvent(ServerMessage{server::Ping{}})));

    auto again = connect();
    expect_items(8);
    EXPECT_EQ(received[7], ClientMessage{client::Connected{}});
    wait(service->sendEvent(ServerMessage{server::StartCalibration{}}));
    EXPECT_EQ(read_message(again), ipc_messages::ServerMessage::of(ipc_messages::ServerMessage::Kind::StartCalibration));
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
    EXPECT_EQ(received[1], (ClientMessage{client::AddDisplay{800, 600}}));
    EXPECT_EQ(received[2], ClientMessage{client::Pong{}});
}

TEST_F(SocketServer, ANewRendererReplacesTheOldOne) {
    wait(service->startServer());
    auto first = connect();
    expect_items(1);
    auto second = connect();
    expect_items(3);
    EXPECT_EQ(received[1], ClientMessage{client::Disconnected{}});
    EXPECT_EQ(received[2], ClientMessage{client::Connected{}});
    wait(service->sendEvent(ServerMessage{server::Pong{}}));
    EXPECT_EQ(read_message(second), ipc_messages::ServerMessage::of(ipc_messages::ServerMessage::Kind::Pong));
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
        auto ready = lib.init(loop, nuvikcore_test::real_options());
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
