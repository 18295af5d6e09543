// The reply channels outlive whatever can still post to them: the companion library's threads
// may post until the process is gone, after the app's static objects were destroyed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "nuvik_native/ports.hpp"

namespace {

using nuvik_native::PortRegistry;

// A loop still standing while the process ends, as the app's is while the library runs on.
struct StandingLoop final : nuvik_native::EventLoop {
    void post(std::function<void()>) override {}
    void on_shutdown(std::function<void()>) override {}
};

std::int64_t open_port = 0;

TEST(PortRegistryAtExit, ALibraryThreadMayStillPostWhileTheProcessEnds) {
    // The child starts afresh, so nothing made the registry before the exit hook below. Freed
    // memory is overwritten at once (no per-thread cache keeps it), so a post into a registry
    // that was destroyed fails every time rather than now and then.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165", 1);
    EXPECT_EXIT(
        {
            // Registered before the registry exists, so it runs after the registry's own end
            // would: the place of a library thread that posts while static objects go.
            std::atexit([] { _exit(PortRegistry::instance().post(open_port, nullptr, 0) ? 0 : 3); });
            static auto* loop = new StandingLoop;
            open_port = PortRegistry::instance().open(
                *loop, [](const std::vector<std::uint8_t>&) {}, false);
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace
