// Whole-file writes under a writer killed at random points (POSIX: fork and kill).
#include <gtest/gtest.h>

#include "lodex/storage.hpp"
#include "testsupport/temp_env.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

TEST(Storage, AWriterKilledAtAnyPointLeavesTheOldOrTheNewFile) {
    testsupport::TempEnv env;
    auto storage = lodex::Storage::filesystem(env.root() / "big.json");
    // Large enough that a write takes many system calls.
    const std::string first(4 << 20, 'a'), second(4 << 20, 'b');
    ASSERT_TRUE(storage.write_text(first));
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                (void)storage.write_text(second);
                (void)storage.write_text(first);
            }
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        auto content = storage.read();
        ASSERT_TRUE(content);
        ASSERT_TRUE(*content == first || *content == second) << "a short or mixed file of " << content->size()
                                                              << " bytes after round " << round;
    }
}
