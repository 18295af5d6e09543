#include <gtest/gtest.h>

#include <thread>

#include "base/log.hpp"
#include "base/out.hpp"

TEST(Out, CaptureKeepsWholeLinesFromManyThreads) {
    base::out::CaptureLines capture;
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) base::out::line("thread {} line {}", t, i);
        });
    for (auto& thread : threads) thread.join();
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 400u);
    EXPECT_TRUE(capture.contains("thread 3 line 99"));
}

TEST(Log, RecordsBeforeASinkAreDropped) {
    base::log::info("skydeck", "Starting Skydeck");
    base::log::Capture capture(base::log::Level::Info);
    base::log::info("lodex::persistent", "loaded {}", 1);
    base::log::debug("lodex::persistent", "filtered");
    base::log::error("lodex::format", "bad");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (base::log::Record{base::log::Level::Info, "lodex::persistent", "loaded 1"}));
    EXPECT_TRUE(capture.contains(base::log::Level::Error, "lodex::format", "bad"));
}

#include "base/keys.hpp"

TEST(Keys, NamesRoundTripInOrder) {
    static_assert(base::kKeyCodeCount == 195);
    EXPECT_EQ(base::key_code_name(base::KeyCode::KeyW), "KeyW");
    EXPECT_EQ(base::key_code_name(base::KeyCode::F35), "F35");
    for (size_t i = 0; i < base::kKeyCodeCount; ++i)
        EXPECT_EQ(base::key_code_from_name(base::kKeyCodeNames[i]), static_cast<base::KeyCode>(i));
    EXPECT_EQ(base::key_code_from_name("keyw"), std::nullopt);
}
