// The lock beside a shared file, and the changes of that file made under it by several writers at
// once: in threads of one process and in processes of their own.
#include "lodex/file_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lodex/persistent.hpp"
#include "run_together.hpp"
#include "test_value.hpp"
#include "testsupport/file_text.hpp"
#include "testsupport/temp_env.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lodex::FileLock;
using lodex::Persistent;
using lodex::PersistentResourceError;
using Level = base::log::Level;
using Record = base::log::Record;

// Built under the lock, as the programs that share a file build it.
auto build(const fs::path& path) {
    auto lock = FileLock::beside(path);
    return Persistent<TestValue>::builder()
        .name("counter")
        .format(lodex::StorageFormat::JsonPretty)
        .path(path)
        .default_value(TestValue{})
        .revertible(true)
        .build();
}

Record persistent_info(std::string message) {
    return {Level::Info, "lodex::persistent", std::move(message)};
}

class SharedFile : public ::testing::Test {
  protected:
    testsupport::TempEnv env;
    fs::path path = env.root() / "storage" / "counter.json";
};

TEST_F(SharedFile, TheLockIsHeldByOneTakerAtATime) {
    auto first = FileLock::beside(path);
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_TRUE(fs::is_regular_file(env.root() / "storage" / "counter.json.lock"))
        << "beside it, its folder made";

    auto refused = FileLock::beside(path, 0ms);
    ASSERT_FALSE(refused) << "a second taker while the first holds it";
    EXPECT_EQ(refused.error().kind(), PersistentResourceError::Kind::Filesystem);
    EXPECT_NE(refused.error().text().find("counter.json.lock"), std::string::npos) << refused.error().text();

    // A taker that waits has it only once the holder let go.
    std::atomic<bool> let_go{false};
    bool had_it_after_the_holder = false;
    std::thread waiter([&] {
        auto second = FileLock::beside(path);
        had_it_after_the_holder = second && let_go.load();
    });
    let_go = true;
    { auto released = std::move(*first); }
    waiter.join();
    EXPECT_TRUE(had_it_after_the_holder);

    EXPECT_TRUE(FileLock::beside(path, 0ms)) << "free again once the waiter let go";
    EXPECT_TRUE(fs::is_regular_file(FileLock::path_for(path))) << "the lock file stays for the next taker";
}

TEST_F(SharedFile, WhatStandsWhereTheLockFileGoesIsAFaultAtOnce) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& file);
    } const cases[] = {
        {"a folder in place of the lock file",
         [](const fs::path& file) { fs::create_directories(FileLock::path_for(file)); }},
        {"a file in place of its folder",
         [](const fs::path& file) {
             fs::create_directories(file.parent_path().parent_path());
             std::ofstream(file.parent_path()) << "not a folder";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = env.root() / c.what / "storage" / "counter.json";
        c.make(file);
        auto lock = FileLock::beside(file);
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error().kind(), PersistentResourceError::Kind::Filesystem);
    }
}

// Writers that each keep the file's value in memory, as the renderer and the companion library do,
// and each add one to it many times: no addition of one writer may undo another's.
enum class Writers { Threads, Processes };

class ManyWriters : public SharedFile, public ::testing::WithParamInterface<Writers> {};

TEST_P(ManyWriters, EveryChangeOfEveryWriterIsKept) {
    constexpr int kWriters = 4, kChanges = 50;
    ASSERT_TRUE(build(path));  // the file at 0
    if (GetParam() == Writers::Threads) {
        std::vector<std::thread> writers;
        writers.reserve(kWriters);
        std::atomic<int> failed{0};
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&] {
                auto counter = build(path);
                if (!counter) return (void)++failed;
                for (int n = 0; n < kChanges; ++n)
                    if (!counter->update_on_disk([](TestValue& value) { ++value.v; })) ++failed;
            });
        for (auto& writer : writers) writer.join();
        EXPECT_EQ(failed.load(), 0);
    } else {
        const std::vector<std::vector<std::string>> runs(kWriters, {path.string(), std::to_string(kChanges)});
        EXPECT_EQ(lodex_test::run_together(lodex_test::beside_this_program("lodex_count_up"), runs),
                  std::vector<int>(kWriters, 0));
    }
    auto counter = build(path);
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->get().v, kWriters * kChanges);
}

INSTANTIATE_TEST_SUITE_P(Lock, ManyWriters, ::testing::Values(Writers::Threads, Writers::Processes),
                         [](const auto& run) {
                             return run.param == Writers::Threads ? "InThreads" : "InProcesses";
                         });

TEST_F(SharedFile, AChangeIsMadeToTheFileAsItIsAndWithoutTheLockToNothing) {
    ASSERT_TRUE(build(path));
    auto mine = build(path);
    auto theirs = build(path);
    ASSERT_TRUE(mine && theirs);
    const std::string at = mine->storage().text();
    ASSERT_TRUE(theirs->update_on_disk([](TestValue& value) { value.v = 5; }));

    {
        base::log::Capture log;
        ASSERT_TRUE(mine->update_on_disk([](TestValue& value) { value.v += 1; }));
        EXPECT_EQ(mine->get().v, 6) << "their 5, then my change";
        EXPECT_EQ(log.records(), (std::vector{persistent_info("reloaded counter from " + at),
                                              persistent_info("saved new counter to " + at)}));
    }
    EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 6\n}");

    // The lock cannot be had: nothing changes, and the save says why.
    fs::remove(FileLock::path_for(path));
    fs::create_directories(FileLock::path_for(path));
    base::log::Capture log;
    EXPECT_FALSE(mine->update_on_disk([](TestValue& value) { value.v = 100; }));
    EXPECT_EQ(mine->get().v, 6);
    EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 6\n}");
    auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Error);
    EXPECT_EQ(records[0].message.rfind("failed to save new counter to " + at + ": ", 0), 0u)
        << records[0].message;
}

// What another program does to the file, and what following the file then gives.
TEST_F(SharedFile, TheValueFollowsTheFileOnlyWhenItChanged) {
    ASSERT_TRUE(build(path));
    auto mine = build(path);
    ASSERT_TRUE(mine);
    const std::string at = mine->storage().text();
    struct Step {
        const char* what;
        void (*act)(const fs::path& file, Persistent<TestValue>& mine);
        std::vector<std::string> records;  // "info: …" or "error: …", the format layer's record left out
        int value;
    };
    const Step steps[] = {
        {"nothing", [](const fs::path&, Persistent<TestValue>&) {}, {}, 0},
        {"my own change",
         [](const fs::path&, Persistent<TestValue>& m) {
             (void)m.update_on_disk([](TestValue& v) { v.v = 1; });
         },
         {},
         1},
        {"another writer's change",
         [](const fs::path& f, Persistent<TestValue>&) {
             (void)build(f)->update_on_disk([](TestValue& v) { v.v = 2; });
         },
         {"info: reloaded counter from "},
         2},
        {"a damaged file",
         [](const fs::path& f, Persistent<TestValue>&) { std::ofstream(f) << "{ damaged"; },
         {"error: failed to reload counter from ", "due to a deserialization error"},
         2},
        {"the damaged file looked at again", [](const fs::path&, Persistent<TestValue>&) {}, {}, 2},
        {"the file gone",
         [](const fs::path& f, Persistent<TestValue>&) { fs::remove(f); },
         {"error: failed to reload counter from "},
         2},
        {"still gone", [](const fs::path&, Persistent<TestValue>&) {}, {}, 2},
        {"written anew",
         [](const fs::path& f, Persistent<TestValue>&) { std::ofstream(f) << "{\"v\": 3}"; },
         {"info: reloaded counter from "},
         3},
        {"changed while its lock cannot be had",
         [](const fs::path& f, Persistent<TestValue>&) {
             fs::remove(FileLock::path_for(f));
             fs::create_directories(FileLock::path_for(f));
             std::ofstream(f) << "{\"v\": 4}";
         },
         {"error: failed to reload counter from "},
         3},
        {"looked at again", [](const fs::path&, Persistent<TestValue>&) {}, {}, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(path, *mine);
        base::log::Capture log;
        (void)mine->reload_if_changed();
        std::vector<std::string> seen;
        for (const auto& r : log.records())
            if (r.target == "lodex::persistent")
                seen.push_back(std::string(r.level == Level::Info ? "info: " : "error: ") + r.message);
        ASSERT_EQ(seen.size(), step.records.empty() ? 0u : 1u) << (seen.empty() ? "" : seen[0]);
        for (const auto& part : step.records) EXPECT_NE(seen[0].find(part), std::string::npos) << seen[0];
        if (!seen.empty()) {
            EXPECT_NE(seen[0].find(at), std::string::npos) << seen[0];
        }
        EXPECT_EQ(mine->get().v, step.value);
    }
}

}  // namespace
