// Which glasses a pair of USB ids belongs to, and that other devices are none of them.
#include <gtest/gtest.h>

#include "optra/recognise.hpp"

namespace {

using Kind = records::ArDeviceType::Kind;

TEST(Recognise, IdsOfEachFamilyAndOfDevicesThatAreNotGlasses) {
    struct Case {
        std::uint16_t vendor, product;
        std::optional<std::string> product_string;
        std::optional<Kind> kind;
        std::string_view brand, model;
    };
    const Case cases[] = {
        {0x3318, 0x0424, {}, Kind::Xreal, "XREAL", "XREAL Air"},
        {0x3318, 0x0428, {}, Kind::Xreal, "XREAL", "XREAL Air 2"},
        {0x3318, 0x0432, {}, Kind::Xreal, "XREAL", "XREAL Air 2 Pro"},
        {0x3318, 0x0426, {}, Kind::Xreal, "XREAL", "XREAL Air 2 Ultra"},
        {0x3318, 0x0435, {}, Kind::XrealOne, "XREAL", "Xreal OnePro"},
        {0x3318, 0x0436, {}, Kind::XrealOne, "XREAL", "Xreal OnePro"},
        {0x3318, 0x0437, {}, Kind::XrealOne, "XREAL", "Xreal One"},
        {0x3318, 0x0438, {}, Kind::XrealOne, "XREAL", "Xreal One"},
        {0x35CA, 0x1019, {}, Kind::Viture, "VITURE", "Viture Pro"},
        {0x35CA, 0x1131, {}, Kind::Viture, "VITURE", "Viture Luma"},
        {0x35CA, 0x7777, {}, Kind::Viture, "VITURE", "Viture"},  // any product of the vendor
        {0x04D2, 0x162F, std::string("Rokid Max"), Kind::Rokid, "Rokid", "Rokid Max"},
        {0x04D2, 0x162F, std::string("Rokid Air"), Kind::Rokid, "Rokid", "Rokid Air"},
        {0x04D2, 0x162F, {}, Kind::Rokid, "Rokid", "Rokid Air"},
        {0x1BBB, 0xAF50, {}, Kind::RayNeo, "RayNeo", "RayNeo"},
        {0x0486, 0x573C, {}, Kind::Nreal, "Nreal", "Nreal Light"},
        // Not glasses: the neighbours of the ranges, the Nreal hub, other vendors.
        {0x3318, 0x0434, {}, {}, {}, {}},
        {0x3318, 0x0439, {}, {}, {}, {}},
        {0x3318, 0x0000, {}, {}, {}, {}},
        {0x1BBB, 0xAF51, {}, {}, {}, {}},
        {0x0486, 0x573D, {}, {}, {}, {}},
        {0x05A9, 0x0680, {}, {}, {}, {}},
        {0x046D, 0xC52B, std::string("USB Receiver"), {}, {}, {}},
        {0x0000, 0x0000, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.vendor << ":" << c.product);
        auto recognised = optra::recognise(c.vendor, c.product, c.product_string);
        ASSERT_EQ(recognised.has_value(), c.kind.has_value());
        if (!recognised) continue;
        EXPECT_EQ(recognised->kind, *c.kind);
        EXPECT_EQ(recognised->brand, c.brand);
        EXPECT_EQ(recognised->model, c.model);
    }
}

}  // namespace
