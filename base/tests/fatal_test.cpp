// A fatal stop prints one line on standard error and ends with status 101.
#include "base/fatal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(FatalDeathTest, PrefixedMessageOrFixedLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(base::fatal("tried to get unloaded {}", "app_settings"), ::testing::ExitedWithCode(101),
                ::testing::Eq("fatal: tried to get unloaded app_settings\n"));
    EXPECT_EXIT(base::fatal_line("the storage folder is unknown"), ::testing::ExitedWithCode(101),
                ::testing::Eq("the storage folder is unknown\n"));
}

}  // namespace
