// The network families' addresses and connecting: each resolved address in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net.hpp"
#include "tcp_server.hpp"

namespace net = optra::net;
using IoKind = optra::IoError::Kind;

namespace {

std::vector<net::Endpoint> endpoints_of(const std::string& text) {
    auto endpoints = net::resolve(text);
    EXPECT_TRUE(endpoints) << text << ": " << (endpoints ? "" : endpoints.error().message);
    return endpoints ? *endpoints : std::vector<net::Endpoint>{};
}

TEST(Net, AddressesAreResolvedIntoTheirTextsAndBadOnesAreRefused) {
    ASSERT_EQ(endpoints_of("127.0.0.1:5").size(), 1U);
    EXPECT_EQ(endpoints_of("127.0.0.1:5").front().text, "127.0.0.1:5");
    ASSERT_EQ(endpoints_of("[::1]:52998").size(), 1U);
    EXPECT_EQ(endpoints_of("[::1]:52998").front().text, "[::1]:52998");
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"127.0.0.1", "invalid socket address"},   {"127.0.0.1:99999", "invalid port value"},
        {"127.0.0.1:", "invalid port value"},      {"[::1]", "invalid socket address"},
        {"1.2.3.999:5", "invalid socket address"},
    };
    for (const Case& c : cases) {
        auto endpoints = net::resolve(c.text);
        ASSERT_FALSE(endpoints) << c.text;
        EXPECT_EQ(endpoints.error().kind, IoKind::InvalidInput) << c.text;
        EXPECT_EQ(endpoints.error().message, c.message) << c.text;
    }
}

TEST(Net, ConnectingTriesEachAddressInTurnAndReportsTheLastFailure) {
    std::uint16_t gone_port;
    {
        ScriptedTcpServer gone("127.0.0.1", 0);
        ASSERT_TRUE(gone.ok());
        gone_port = gone.port();
    }
    const auto gone = endpoints_of("127.0.0.1:" + std::to_string(gone_port));
    ScriptedTcpServer server("127.0.0.1", 0);
    ASSERT_TRUE(server.ok());
    server.serve({});  // a second connection waits in the backlog, connected all the same
    auto live = endpoints_of("127.0.0.1:" + std::to_string(server.port()));

    for (auto timeout :
         {std::optional<std::chrono::milliseconds>{}, std::optional(std::chrono::milliseconds(60000))}) {
        std::vector<net::Endpoint> both = gone;
        both.insert(both.end(), live.begin(), live.end());
        auto failed = net::TcpStream::connect(gone, timeout);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind, IoKind::ConnectionRefused);
        auto none = net::TcpStream::connect({}, timeout);
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().kind, IoKind::InvalidInput);
        EXPECT_EQ(none.error().message, "could not resolve to any addresses");
        auto stream = net::TcpStream::connect(both, timeout);
        ASSERT_TRUE(stream) << stream.error().message;
        auto local = stream->local_address();
        ASSERT_TRUE(local);
        EXPECT_EQ(local->rfind("127.0.0.1:", 0), 0U) << *local;
    }
}

}  // namespace
