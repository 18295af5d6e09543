#include <gtest/gtest.h>

#include "optra/driver.hpp"

using optra::DriverError;
using optra::IoError;

TEST(DriverError, DisplayAndDebugTextsOfEveryVariant) {
    IoError io{IoError::Kind::ConnectionRefused, 111, "Connection refused"};
    struct Case {
        DriverError error;
        const char* display;
        const char* debug;
    } cases[] = {
        {DriverError::io(io), "I/O error",
         "IoError(Os { code: 111, kind: ConnectionRefused, message: \"Connection refused\" })"},
        {DriverError::io(IoError{IoError::Kind::UnexpectedEof, std::nullopt, "Connection closed"}),
         "I/O error", "IoError(Custom { kind: UnexpectedEof, error: \"Connection closed\" })"},
        {DriverError::hid("hid_open_path: failed"), "Hidapi error",
         "HidError(HidApiError { message: \"hid_open_path: failed\" })"},
        {DriverError::not_found(), "Glasses not found", "NotFound"},
        {DriverError::not_implemented(), "Not implemented for these glasses", "NotImplemented"},
        {DriverError::packet_timeout(), "Packet timeout", "PacketTimeout"},
        {DriverError::other("Failed to initialize hidapi"), "Failed to initialize hidapi",
         "Other(\"Failed to initialize hidapi\")"},
        {DriverError::other_string("say \"hi\""), "say \"hi\"", "OtherString(\"say \\\"hi\\\"\")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

TEST(DriverEvent, TagsFollowTheVariantOrder) {
    EXPECT_EQ(optra::event_tag(optra::Imu{}), 0u);
    EXPECT_EQ(optra::event_tag(optra::ImuWithMagnetometer{}), 1u);
    EXPECT_EQ(optra::event_tag(optra::EulerAngles{}), 2u);
    EXPECT_EQ(optra::event_tag(optra::Quaternion{}), 3u);
    EXPECT_EQ(optra::event_tag(optra::Key{}), 4u);
    EXPECT_EQ(optra::event_tag(optra::Idle{}), 5u);
    EXPECT_EQ(optra::event_tag(optra::ProximityNear{}), 6u);
    EXPECT_EQ(optra::event_tag(optra::ProximityFar{}), 7u);
    EXPECT_EQ(optra::event_tag(optra::AmbientLight{}), 8u);
    EXPECT_EQ(optra::event_tag(optra::McuMessage{}), 9u);
}

TEST(IoError, TimeoutKindsAreRecognised) {
    EXPECT_TRUE((IoError{IoError::Kind::WouldBlock, 11, "x"}).is_timeout());
    EXPECT_TRUE((IoError{IoError::Kind::TimedOut, 110, "x"}).is_timeout());
    EXPECT_FALSE((IoError{IoError::Kind::ConnectionReset, 104, "x"}).is_timeout());
}
