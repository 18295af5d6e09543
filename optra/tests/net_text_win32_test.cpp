// Socket errors read in the user's language arrive as UTF-8: the test runs with
// LC_ALL=ru_RU.UTF-8, which gives Wine a Russian user (ANSI code page 1251).
#include <gtest/gtest.h>

#include <string>

#include "net.hpp"
#include "tcp_server.hpp"

namespace {

TEST(NetText, ARefusedConnectionIsSaidInUtf8) {
    std::uint16_t gone_port;
    {
        ScriptedTcpServer gone("127.0.0.1", 0);
        ASSERT_TRUE(gone.ok());
        gone_port = gone.port();
    }
    auto endpoints = optra::net::resolve("127.0.0.1:" + std::to_string(gone_port));
    ASSERT_TRUE(endpoints);
    auto refused = optra::net::TcpStream::connect(*endpoints, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, optra::IoError::Kind::ConnectionRefused);
    EXPECT_EQ(refused.error().message, "Соединение отвергнуто");
}

}  // namespace
