// Saved layouts removed through the real companion library by two processes at once, as two
// copies of the UI app (or the app and anything else that loads the library) would remove them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "saved_layouts.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/child_process.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace nuvikcore_test;
using namespace std::chrono_literals;

// Each removal is acknowledged only once the file without it is written, and neither process
// writes back a layout the other removed: all 300 are gone, the one nobody removed is kept.
TEST(SavedLayoutsAtOnce, EveryRemovalThatTwoLibrariesAcknowledgedStays) {
    testsupport::TempEnv env;
    save_numbered_layouts("L", 300, {"Kept"});
    testsupport::ChildProcess first(NV_LAYOUTS_REMOVER, removing("L", 0, 149));
    testsupport::ChildProcess second(NV_LAYOUTS_REMOVER, removing("L", 150, 299));
    ASSERT_TRUE(first.started() && second.started());
    EXPECT_EQ(wait_for_all({&first, &second}), (std::vector<int>{0, 0})) << first.output() << second.output();

    const std::vector<std::string> left = saved_layout_names();
    EXPECT_EQ(left, std::vector<std::string>{"Kept"}) << left.size() - 1 << " removed layouts came back";
}

}  // namespace
