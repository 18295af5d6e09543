#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "lodex/format.hpp"
#include "lodex/storage.hpp"
#include "test_value.hpp"
#include "testsupport/temp_env.hpp"

namespace fs = std::filesystem;
using lodex::PersistentResourceError;
using lodex::StorageFormat;
using Level = base::log::Level;

TEST(Utf8Check, ReportsWhereTheFirstBadByteLies) {
    struct Case {
        std::string bytes;
        std::string error;  // empty: valid
    };
    const Case cases[] = {
        {"plain ascii", ""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", ""},
        {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},          // overlong
        {"x\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 1"},     // surrogate
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
        {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
    };
    for (const auto& c : cases) {
        auto result = lodex::check_utf8(c.bytes);
        if (c.error.empty())
            EXPECT_TRUE(result) << c.bytes;
        else
            EXPECT_EQ(result ? "" : result.error().text, c.error) << c.bytes;
    }
}

TEST(Format, DecodeFailuresAreLoggedWithTheResourcesOwnFormat) {
    base::log::Capture log;
    auto not_utf8 = lodex::deserialize<TestValue>(StorageFormat::Json, "thing", "{\"v\":\xFF}");
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().kind(), PersistentResourceError::Kind::Encoding);
    EXPECT_TRUE(
        log.contains(Level::Error, "lodex::format",
                     "failed to decode thing as UTF-8\n\ninvalid utf-8 sequence of 1 bytes from index 5"));

    auto trailing = lodex::deserialize<TestValue>(StorageFormat::JsonPretty, "thing", "{\"v\":1} x");
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().kind(), PersistentResourceError::Kind::JsonDeserialization);
    EXPECT_TRUE(log.contains(Level::Error, "lodex::format",
                             "failed to parse thing as pretty JSON\n\nexpected value at line 1 column 1"));

    EXPECT_EQ(lodex::deserialize<TestValue>(StorageFormat::JsonPretty, "thing", "{\"v\":1}\n \r\t")->v, 1);
    EXPECT_EQ(lodex::deserialize<TestValue>(StorageFormat::Json, "thing", "{\n  \"v\": 2\n}")->v, 2);

    auto negative = lodex::serialize(StorageFormat::Json, "thing", TestValue{-1});
    ASSERT_FALSE(negative);
    EXPECT_EQ(negative.error().debug(), "JsonSerialization(Negative)");
    EXPECT_TRUE(
        log.contains(Level::Error, "lodex::format", "failed to serialize thing to JSON\n\nnegative value"));
}

TEST(Storage, WritesWholeFilesAndLeavesNoTemporaries) {
    testsupport::TempEnv env;
    auto storage = lodex::Storage::filesystem(env.root() / "a" / "b" / "x.json");
    EXPECT_FALSE(storage.exists());
    auto missing_folder = storage.write("x", StorageFormat::JsonPretty, TestValue{1});
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error().kind(), PersistentResourceError::Kind::Filesystem);

    ASSERT_TRUE(storage.create_parent_dir());
    ASSERT_TRUE(storage.write("x", StorageFormat::JsonPretty, TestValue{1}));
    ASSERT_TRUE(storage.write("x", StorageFormat::Json, TestValue{22}));
    EXPECT_EQ(*storage.read(), "{\"v\":22}");
    EXPECT_FALSE(storage.write("x", StorageFormat::Json, TestValue{-5}));
    EXPECT_EQ(*storage.read(), "{\"v\":22}");  // a value that cannot be encoded leaves the file alone
    EXPECT_EQ(std::distance(fs::directory_iterator(storage.path().parent_path()), fs::directory_iterator()),
              1);
}

#ifndef _WIN32
// A save replaces the file with one of the same mode and owner: a settings file the user made
// private stays private. A new file gets the mode the umask gives.
TEST(Storage, ASaveKeepsTheModeAndOwnerOfTheFileItReplaces) {
    testsupport::TempEnv env;
    const mode_t umask_before = ::umask(022);
    auto storage = lodex::Storage::filesystem(env.root() / "x.json");
    auto mode = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(storage.path().c_str(), &info), 0);
        return info.st_mode & 07777;
    };
    ASSERT_TRUE(storage.write("x", StorageFormat::Json, TestValue{1}));
    EXPECT_EQ(mode(), 0644u) << "a new file";
    for (mode_t kept : {0600u, 0640u, 0400u}) {
        ASSERT_EQ(::chmod(storage.path().c_str(), kept), 0);
        ASSERT_TRUE(storage.write("x", StorageFormat::Json, TestValue{2}));
        EXPECT_EQ(mode(), kept);
        EXPECT_EQ(*storage.read(), "{\"v\":2}");
    }
    // Only root may give a file away; the test runs as root where CI runs.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(storage.path().c_str(), 12345, 23456), 0);
        ASSERT_TRUE(storage.write("x", StorageFormat::Json, TestValue{3}));
        struct stat info {};
        ASSERT_EQ(::stat(storage.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 12345u);
        EXPECT_EQ(info.st_gid, 23456u);
    }
    ::umask(umask_before);
}

namespace {

// The modes a write's temporary had each time it was shown, as anyone could stat it.
std::vector<mode_t> temporary_modes;

void note_temporary_mode(const fs::path& temporary) {
    struct stat info {};
    temporary_modes.push_back(::lstat(temporary.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777);
}

}  // namespace

// While a save is under way, its temporary is never open to others more than the file it ends
// as: the content of a private file is never readable by them, not even for a moment.
TEST(Storage, ASavesTemporaryIsNeverMoreOpenThanTheFileItBecomes) {
    struct Case {
        const char* what;
        mode_t umask;
        std::optional<mode_t> replaced;  // nothing: a new file
        mode_t final_mode;
    };
    const Case cases[] = {
        {"a private file, no umask", 0, 0600, 0600},
        {"a private file, the usual umask", 022, 0600, 0600},
        {"a file for its group", 0, 0640, 0640},
        {"a read-only file", 022, 0400, 0400},
        {"a new file, the usual umask", 022, std::nullopt, 0644},
        {"a new file, a private umask", 077, std::nullopt, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempEnv env;
        auto storage = lodex::Storage::filesystem(env.root() / "x.json");
        const mode_t umask_before = ::umask(022);
        if (c.replaced) {
            ASSERT_TRUE(storage.write_text("{\"secret\":1}"));
            ASSERT_EQ(::chmod(storage.path().c_str(), *c.replaced), 0);
        }
        ::umask(c.umask);
        temporary_modes.clear();
        lodex::detail::observe_temporaries(note_temporary_mode);
        const bool written = bool(storage.write_text("{\"secret\":2}"));
        lodex::detail::observe_temporaries(nullptr);
        ::umask(umask_before);
        ASSERT_TRUE(written);
        ASSERT_EQ(temporary_modes.size(), 2u) << "created, and about to be renamed";
        for (mode_t mode : temporary_modes) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
            // The owner writes it, whatever the mode it ends with; nobody else gets more.
            EXPECT_EQ(mode & 077 & ~c.final_mode, 0u) << "the temporary had mode " << octal;
        }
        struct stat info {};
        ASSERT_EQ(::stat(storage.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.final_mode);
    }
}
#endif

TEST(Storage, ANameOutsideAsciiIsWrittenAndReplacedUnderThatName) {
    testsupport::TempEnv env;
    const std::u8string name = u8"caf\u00e9 \u65e5\u672c.json";
    auto storage = lodex::Storage::filesystem(env.root() / "names" / fs::path(name));
    ASSERT_TRUE(storage.create_parent_dir());
    ASSERT_TRUE(storage.write("x", StorageFormat::Json, TestValue{1}));
    ASSERT_TRUE(storage.write("x", StorageFormat::Json, TestValue{2}));  // over the existing file
    EXPECT_EQ(*storage.read(), "{\"v\":2}");
    // Compared as UTF-8 bytes: GoogleTest here cannot print a u8string.
    auto bytes = [](const std::u8string& text) { return std::string(text.begin(), text.end()); };
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(env.root() / "names"))
        names.push_back(bytes(entry.path().filename().u8string()));
    EXPECT_EQ(names, std::vector{bytes(name)});
}

TEST(Storage, AFolderCountsAsPresentButCannotBeReadOrReplaced) {
    testsupport::TempEnv env;
    fs::create_directories(env.root() / "dir.json");
    auto storage = lodex::Storage::filesystem(env.root() / "dir.json");
    EXPECT_TRUE(storage.exists());
    auto read = storage.read();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "Is a directory (os error 21)");
    EXPECT_FALSE(storage.write("x", StorageFormat::Json, TestValue{1}));
    EXPECT_TRUE(fs::is_directory(storage.path()));
    EXPECT_EQ(storage.text(), (env.root() / "dir.json").string());
}

namespace {
struct Point {
    float x = 0;
    std::vector<int> tags;
    bool operator==(const Point&) const = default;
};
constexpr auto describe(jsonio::type_t<Point>) {
    return jsonio::record("Point", jsonio::field("x", &Point::x), jsonio::field("tags", &Point::tags));
}
}  // namespace

TEST(Format, DescribedRecordsGoThroughJsonio) {
    auto text = lodex::serialize(StorageFormat::JsonPretty, "point", Point{1.5f, {1, 2}});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\n  \"x\": 1.5,\n  \"tags\": [\n    1,\n    2\n  ]\n}");
    EXPECT_EQ(*lodex::serialize(StorageFormat::Json, "point", Point{2.0f, {}}), "{\"x\":2.0,\"tags\":[]}");
    EXPECT_EQ(*lodex::deserialize<Point>(StorageFormat::Json, "point", *text), (Point{1.5f, {1, 2}}));

    base::log::Capture log;
    auto missing = lodex::deserialize<Point>(StorageFormat::Json, "point", "{\"x\":1}");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "missing field `tags` at line 1 column 7");
    EXPECT_EQ(missing.error().debug(),
              "JsonDeserialization(Error(\"missing field `tags`\", line: 1, column: 7))");
}

TEST(Storage, AValueWithAStringThatIsNotUtf8IsRefusedAndTheFileKept) {
    testsupport::TempEnv env;
    base::log::Capture log;
    auto storage = lodex::Storage::filesystem(env.root() / "names.json");
    using Names = std::vector<std::string>;
    ASSERT_TRUE(storage.write("names", StorageFormat::JsonPretty, Names{"Caf\xC3\xA9"}));
    auto refused = storage.write("names", StorageFormat::JsonPretty, Names{"ok", "Caf\xE9s"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), PersistentResourceError::Kind::JsonSerialization);
    EXPECT_EQ(
        refused.error().debug(),
        "JsonSerialization(Error(\"invalid utf-8 sequence of 1 bytes from index 3 in a string\", line: 0, "
        "column: 0))");
    EXPECT_TRUE(log.contains(
        Level::Error, "lodex::format",
        "failed to serialize names to pretty JSON\n\ninvalid utf-8 sequence of 1 bytes from index 3 "
        "in a string"));
    EXPECT_EQ(*storage.read(), "[\n  \"Caf\xC3\xA9\"\n]");
}

TEST(Storage, TemporaryNamesOfThisWriterAreToldFromEveryOtherName) {
    const struct {
        std::string name;
        std::optional<std::uint64_t> writer;
    } cases[] = {
        {"x.json.tmp-4242-0123abcd-0", 4242},
        {"x.json.tmp-1-ffffffff-99", 1},
        {"x.json.tmp-4294967295-00000000-1", 4294967295ULL},
        {"x.json.tmp-4294967296-00000000-1", std::nullopt},  // no process id of this size
        {"x.json.tmp-0-00000000-1", std::nullopt},
        {"x.json.tmp-042-00000000-1", std::nullopt},
        {"x.json.tmp-42-0000000-1", std::nullopt},
        {"x.json.tmp-42-000000000-1", std::nullopt},
        {"x.json.tmp-42-0000000G-1", std::nullopt},
        {"x.json.tmp-42-00000000-", std::nullopt},
        {"x.json.tmp-42-00000000-01", std::nullopt},
        {"x.json.tmp-42-00000000-1-", std::nullopt},
        {"x.json.tmp-42", std::nullopt},
        {"x.json.tmp-", std::nullopt},
        {"y.json.tmp-42-00000000-1", std::nullopt},
        {"xx.json.tmp-42-00000000-1", std::nullopt},
        {"x.json", std::nullopt},
        {"x.json.bad", std::nullopt},
        {"x.jsontmp-42-00000000-1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lodex::detail::temporary_writer(c.name, "x.json"), c.writer) << c.name;
}
