// The Windows hidapi under the drivers, as a Windows system without glasses has it (under Wine:
// its device manager has no HID devices to list, and lacks a function hidapi 0.13 looks for).
#include <gtest/gtest.h>

#include "base/log.hpp"
#include "optra/driver.hpp"
#include "optra/hid.hpp"

TEST(WindowsHidapi, InitialisesAndAListWithoutGlassesFindsNone) {
    base::log::Capture log;
    auto context = optra::HidContext::create(optra::make_hidapi_backend());
    ASSERT_TRUE(context->ok()) << "hid_init() failed";
    EXPECT_TRUE(context->check());
    if (context->devices().empty()) {
        // Nothing listed because the listing failed, said with hidapi's reason.
        bool said = false;
        for (const auto& record : log.records())
            said = said ||
                   (record.target == "optra::hid" && record.message.starts_with("No HID devices listed ("));
        EXPECT_TRUE(said) << "an empty list without its reason in the log";
    }
    auto any = optra::open_any_glasses(*context);
    ASSERT_FALSE(any);
    EXPECT_EQ(any.error().kind(), optra::DriverError::Kind::NotFound);
}
