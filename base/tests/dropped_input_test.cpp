#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/byte_text.hpp"
#include "base/dropped_input.hpp"

namespace {

using base::DroppedInputLines;
using namespace std::chrono_literals;

TEST(DroppedInput, ARunIsShownUpToItsPrefixAndThenByItsLength) {
    EXPECT_EQ(base::shown_run("hello", base::byte_list), "[104, 101, 108, 108, 111]");
    const std::string prefix(base::kShownBytes, 'x');
    EXPECT_EQ(base::shown_run(prefix, base::readable_bytes), prefix);
    EXPECT_EQ(base::shown_run(prefix + "yz", base::readable_bytes), prefix + " ... (34 bytes)");
    EXPECT_EQ(base::shown_run(std::string(1 << 21, 'x'), base::byte_list),
              base::byte_list(prefix) + " ... (2097152 bytes)");
}

TEST(DroppedInput, TenLinesASecondAndOneSummaryASecondAtMost) {
    DroppedInputLines lines;
    const auto start = DroppedInputLines::Clock::time_point{} + 1h;
    lines.took_in(1 << 20);
    int admitted = 0;
    for (int i = 0; i < 25; ++i) admitted += lines.admit(40, start + i * 10ms);
    EXPECT_EQ(admitted, 10);
    EXPECT_EQ(lines.summary(start + 300ms), "15 more invalid messages dropped");
    EXPECT_FALSE(lines.admit(40, start + 400ms)) << "still the same second";
    EXPECT_EQ(lines.summary(start + 900ms), std::nullopt) << "one summary a second";
    EXPECT_TRUE(lines.admit(40, start + 1s));
    EXPECT_EQ(lines.summary(start + 1300ms), "1 more invalid messages dropped");
    EXPECT_EQ(lines.summary(start + 5s), std::nullopt) << "nothing held back since";
}

// When the link ends, the lines held back since the last summary are summed up at once: nothing
// later would carry them.
TEST(DroppedInput, TheLinksEndSumsUpWhatWasHeldBackAtOnce) {
    DroppedInputLines lines;
    const auto start = DroppedInputLines::Clock::time_point{} + 1h;
    lines.took_in(1 << 20);
    for (int i = 0; i < 25; ++i) (void)lines.admit(40, start);
    EXPECT_EQ(lines.summary(start), "15 more invalid messages dropped");
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(lines.admit(40, start + 100ms));
    EXPECT_EQ(lines.summary(start + 200ms), std::nullopt) << "one summary a second";
    EXPECT_EQ(lines.summary_at_end(start + 200ms), "7 more invalid messages dropped");
    EXPECT_EQ(lines.summary_at_end(start + 300ms), std::nullopt) << "nothing held back since";
    EXPECT_EQ(lines.summary(start + 2s), std::nullopt);
}

// Whatever comes, and however the lines are timed, what goes out is paid for by what came in.
TEST(DroppedInput, WhatIsWrittenNeverPassesTheInputAndTheAllowance) {
    struct Pattern {
        const char* name;
        std::size_t input_per_line;  // bytes that come in with each bad run
        std::size_t line_size;
        std::chrono::microseconds apart;
    };
    const Pattern patterns[] = {
        {"a one-byte run every millisecond", 1, 30, 1000us},
        {"a one-byte run every tenth of a second", 1, 30, 100'000us},
        {"long runs in a flood", 4096, 200, 10us},
        {"bad messages a second apart", 20, 150, 1'000'000us},
    };
    for (const auto& pattern : patterns) {
        DroppedInputLines lines;
        auto now = DroppedInputLines::Clock::time_point{} + 1h;
        std::uint64_t in = 0, out = 0, written = 0;
        for (int i = 0; i < 20'000; ++i) {
            lines.took_in(pattern.input_per_line);
            in += pattern.input_per_line;
            if (lines.admit(pattern.line_size, now)) {
                out += pattern.line_size + DroppedInputLines::kLineFraming;
                ++written;
            }
            if (auto summary = lines.summary(now)) out += summary->size() + DroppedInputLines::kLineFraming;
            now += pattern.apart;
        }
        if (auto summary = lines.summary_at_end(now))
            out += summary->size() + DroppedInputLines::kLineFraming;
        EXPECT_LE(out, in + DroppedInputLines::kAllowance) << pattern.name;
        EXPECT_GT(written, 0u) << pattern.name;
    }
}

}  // namespace
