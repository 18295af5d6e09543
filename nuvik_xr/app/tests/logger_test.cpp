// The log file: truncated per run, its line format under a fixed clock, nothing before it opens,
// its bound.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "foundation/logger.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using nvx::LoggerService;

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::tm at(int day, int month, int hour, int minute, int second) {
    std::tm t{};
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

struct LogFixture : ::testing::Test {
    void SetUp() override {
        log.close();
        log.set_clock([] { return at(3, 2, 9, 5, 7); });
    }
    void TearDown() override {
        log.close();
        log.set_clock({});
    }
    LoggerService& log = LoggerService::instance();
    testsupport::TempEnv env;
};

TEST(LogTimestamp, TwoDigitsEachDayMonthHourMinuteSecond) {
    EXPECT_EQ(nvx::format_timestamp(at(3, 2, 9, 5, 7)), "03-02 09:05:07");
    EXPECT_EQ(nvx::format_timestamp(at(31, 12, 23, 59, 59)), "31-12 23:59:59");
    EXPECT_EQ(nvx::format_timestamp(at(1, 1, 0, 0, 0)), "01-01 00:00:00");
}

TEST_F(LogFixture, DebugAndInfoEntriesAreTheStampASpaceAndTheTextWithoutALevel) {
    ASSERT_TRUE(log.open(env.root()));
    nvx::logInfo("Cursor Screen Point: (1, 2)");
    nvx::logDebug("two\nlines");
    EXPECT_EQ(read(env.root() / "nuvikxr.log"),
              "03-02 09:05:07 Cursor Screen Point: (1, 2)\n"
              "03-02 09:05:07 two\nlines\n");
}

TEST_F(LogFixture, AnErrorEntryIsItsTextUpToFourFramesAndTheStampWithTheLevelLast) {
    ASSERT_TRUE(log.open(env.root()));
    nvx::logError(std::runtime_error("Exception: boom\nsecond line"));
    std::string text = read(env.root() / "nuvikxr.log");
    std::istringstream lines(text);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_GE(all.size(), 3u) << text;
    EXPECT_EQ(all[0], "Exception: boom");
    EXPECT_EQ(all[1], "second line");
    EXPECT_EQ(all.back(), "03-02 09:05:07 [ERROR] ");
    std::size_t frames = all.size() - 3;
    EXPECT_LE(frames, 4u);
    for (std::size_t i = 0; i < frames; ++i) {
        EXPECT_TRUE(std::regex_match(all[2 + i], std::regex("#" + std::to_string(i) + "   .+")))
            << all[2 + i];
        EXPECT_EQ(all[2 + i].find("nvx::logError"), std::string::npos) << all[2 + i];
    }
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(LogFixture, CallsBeforeOpeningLeaveNoTraceAndEachRunStartsTheFileAfresh) {
    nvx::logInfo("too early");
    nvx::logError("too early as well");
    ASSERT_TRUE(log.open(env.root()));
    nvx::logInfo("first run");
    log.close();
    ASSERT_TRUE(log.open(env.root()));
    nvx::logInfo("second run");
    EXPECT_EQ(read(env.root() / "nuvikxr.log"), "03-02 09:05:07 second run\n");
}

// 25 MiB of entries: the file never passes its bound, the full one before it is kept, and what
// came last is in the file now written. An entry larger than a file is cut to one.
TEST_F(LogFixture, TheFileNeverPassesItsBoundAndTheOneBeforeItIsKept) {
    const auto folder = env.root() / "logs";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(log.open(folder));
    const auto now = folder / "nuvikxr.log", before = folder / "nuvikxr.1.log";
    const std::string chunk(64 << 10, 'x');
    for (int i = 0; i < 400; ++i) {
        nvx::logInfo("Stdout " + std::to_string(i) + " " + chunk);
        ASSERT_LE(std::filesystem::file_size(now), nvx::kLogFileLimit);
    }
    EXPECT_GT(std::filesystem::file_size(before), nvx::kLogFileLimit - (80 << 10));
    EXPECT_LE(std::filesystem::file_size(before), nvx::kLogFileLimit);
    EXPECT_NE(read(now).find("Stdout 399 "), std::string::npos);
    EXPECT_EQ(read(before).find("Stdout 399 "), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2) << "no third file";

    nvx::logInfo(std::string(nvx::kLogFileLimit + 100, 'y'));
    EXPECT_EQ(std::filesystem::file_size(now), nvx::kLogFileLimit);
    // The next run starts with its own entries only.
    log.close();
    ASSERT_TRUE(log.open(folder));
    nvx::logInfo("next run");
    EXPECT_EQ(read(now), "03-02 09:05:07 next run\n");
    EXPECT_FALSE(std::filesystem::exists(before));
}

TEST_F(LogFixture, AFolderThatCannotHoldTheFileLeavesTheLogClosed) {
    std::filesystem::create_directories(env.root() / "nuvikxr.log");  // a folder where the file goes
    EXPECT_FALSE(log.open(env.root()));
    EXPECT_FALSE(log.is_open());
    nvx::logInfo("dropped");  // and nothing throws
}

}  // namespace
