// What the app may ask of a virtual display before anything is made: sizes, rate and name.
#include <gtest/gtest.h>

#include "virtual_displays.hpp"

namespace {

using namespace nuvikcore;

struct Case {
    const char* what;
    std::uint32_t width, height, rate;
    std::string name;
    const char* fault;  // a part of the refusal's text; null: it can be made
};

TEST(DisplayRequest, BadSizesRatesAndNamesAreRefusedWithWhatIsWrong) {
    const std::string long_name(kMaxDisplayNameBytes + 1, 'x');
    const Case cases[] = {
        {"the add screen's default", 1920, 1080, 60, "Virtual Desktop 1", nullptr},
        {"the largest offered", 4096, 2160, 240, "Virtual Desktop 2", nullptr},
        {"one pixel at the top rate", 1, 1, kMaxRefreshRate, "V", nullptr},
        {"the largest side", kMaxDisplaySide, kMaxDisplaySide, 1, "Big", nullptr},
        {"a name of every script", 800, 600, 60, "Écran 1 – 表示", nullptr},
        {"a name at the limit", 800, 600, 60, std::string(kMaxDisplayNameBytes, 'n'), nullptr},
        {"zero width", 0, 1080, 60, "V", "0 x 1080 pixels cannot be made"},
        {"zero height", 1920, 0, 60, "V", "1920 x 0 pixels"},
        {"a negative width, as the wire carries it", 0xFFFFFF00u, 1080, 60, "V", "4294967040 x 1080"},
        {"a side past the limit", kMaxDisplaySide + 1, 1080, 60, "V", "each side must be 1 to 16384 pixels"},
        {"refresh 0", 1920, 1080, 0, "V", "at 0 Hz cannot be made"},
        {"a rate past the limit", 1920, 1080, kMaxRefreshRate + 1, "V", "must be 1 to 1000 Hz"},
        {"no name", 1920, 1080, 60, "", "needs a name"},
        {"a name that is not UTF-8", 1920, 1080, 60, "Desk \xC3\x28", "not UTF-8"},
        {"an overlong form", 1920, 1080, 60, "\xC0\xAF", "not UTF-8"},
        {"a name too long", 1920, 1080, 60, long_name, "longer than 200 bytes"},
        {"a line break in the name", 1920, 1080, 60, "Desk\n2", "control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fault = request_fault(c.width, c.height, c.rate, c.name);
        if (c.fault == nullptr) {
            EXPECT_FALSE(fault.has_value()) << *fault;
        } else {
            ASSERT_TRUE(fault.has_value());
            EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
        }
    }
}

}  // namespace
