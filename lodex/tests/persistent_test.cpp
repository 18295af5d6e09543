#include "lodex/persistent.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_value.hpp"
#include "testsupport/file_text.hpp"
#include "testsupport/temp_env.hpp"

namespace fs = std::filesystem;
using lodex::Persistent;
using lodex::PersistentResourceError;
using lodex::StorageFormat;
using Level = base::log::Level;
using Record = base::log::Record;

namespace {

constexpr std::string_view kTarget = "lodex::persistent";

void put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

auto builder(const fs::path& path, int default_v = 7) {
    return Persistent<TestValue>::builder()
        .name("thing")
        .format(StorageFormat::JsonPretty)
        .path(path)
        .default_value(TestValue{default_v, 99})
        .revertible(true);
}

Record info(std::string message) {
    return {Level::Info, std::string(kTarget), std::move(message)};
}
Record error(std::string message) {
    return {Level::Error, std::string(kTarget), std::move(message)};
}

class PersistentTest : public ::testing::Test {
  protected:
    testsupport::TempEnv env;
    fs::path path = env.root() / "store" / "deep" / "thing.json";
};

}  // namespace

TEST_F(PersistentTest, FirstRunWritesTheDefaultAndTheNextRunLoadsIt) {
    {
        base::log::Capture log;
        auto resource = builder(path).build();
        ASSERT_TRUE(resource);
        // The value always comes through the format: members the file does not carry start fresh.
        EXPECT_EQ(resource->get(), (TestValue{7, 0}));
        EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 7\n}");
        EXPECT_EQ(log.records(), std::vector{info("saved default thing to " + path.string())});
    }
    put(path, "{\"v\": 12}\n");
    // Loading through a linked folder gives the resolved path. mingw's runtime cannot make
    // links; there the folder itself stands in, and the rest still holds.
    fs::path alias = env.root() / "alias";
    std::error_code no_links;
    fs::create_directory_symlink(path.parent_path(), alias, no_links);
#ifdef _WIN32
    if (no_links) alias = path.parent_path();
#else
    ASSERT_FALSE(no_links) << no_links.message();
#endif
    base::log::Capture log;
    auto resource = builder(alias / "thing.json").build();
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->get().v, 12);
    EXPECT_EQ(resource->storage().path(), fs::canonical(path));
    EXPECT_EQ(log.records(), std::vector{info("loaded thing from " + fs::canonical(path).string())});
    EXPECT_EQ(testsupport::file_text(path), "{\"v\": 12}\n");
}

TEST_F(PersistentTest, UndecodableFileIsReturnedAsAnErrorAndLeftAlone) {
    const std::pair<std::string, PersistentResourceError::Kind> cases[] = {
        {"{\"v\":\xFE}", PersistentResourceError::Kind::Encoding},
        {"", PersistentResourceError::Kind::JsonDeserialization},
        {"{\"v\":1} {}", PersistentResourceError::Kind::JsonDeserialization},
    };
    for (const auto& [content, kind] : cases) {
        put(path, content);
        base::log::Capture log;
        auto resource = builder(path).build();
        ASSERT_FALSE(resource);
        EXPECT_EQ(resource.error().kind(), kind);
        EXPECT_EQ(testsupport::file_text(path), content);
        auto records = log.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].target, "lodex::format");
        EXPECT_EQ(records[1], error("failed to load thing from " + fs::canonical(path).string() +
                                    " due to a deserialization error"));
    }
}

TEST_F(PersistentTest, AutomaticRevertRewritesTheFileWithTheDefault) {
    put(path, "{ broken");
    base::log::Capture log;
    auto resource = builder(path).revert_to_default_on_deserialization_errors(true).build();
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->get(), (TestValue{7, 0}));
    EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 7\n}");
    const std::string p = fs::canonical(path).string();
    auto records = log.records();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].target, "lodex::format");
    EXPECT_EQ(records[1], error("failed to load thing from " + p + " due to a deserialization error"));
    EXPECT_EQ(records[2], info("attempting to revert thing to default in " + p + " automatically"));
    EXPECT_EQ(records[3], info("reverted thing to default in " + p));
    EXPECT_EQ(records[4], info("reverted thing to default in memory"));
}

TEST_F(PersistentTest, AFolderInPlaceOfTheFileFailsToLoadWithoutRevert) {
    for (bool with_content : {false, true}) {
        fs::create_directories(path);
        if (with_content) put(path / "inner.txt", "kept");
        base::log::Capture log;
        auto resource = builder(path).revert_to_default_on_deserialization_errors(true).build();
        ASSERT_FALSE(resource);
        EXPECT_EQ(resource.error().kind(), PersistentResourceError::Kind::Filesystem);
        EXPECT_EQ(log.records(),
                  std::vector{error("failed to load thing from " + fs::canonical(path).string() +
                                    ": Is a directory (os error 21)")});
        EXPECT_TRUE(fs::is_directory(path));
        fs::remove_all(path);
    }
}

namespace {
struct Shaped {
    int count = 0;
    bool operator==(const Shaped&) const = default;
};
constexpr auto describe(jsonio::type_t<Shaped>) {
    return jsonio::record("Shaped", jsonio::field("count", &Shaped::count));
}
}  // namespace

TEST_F(PersistentTest, ARecordOfTheWrongShapeIsADeserializationError) {
    put(path, "{\"count\": 1.5}");
    base::log::Capture log;
    auto resource = Persistent<Shaped>::builder()
                        .name("shaped")
                        .format(StorageFormat::JsonPretty)
                        .path(path)
                        .default_value(Shaped{})
                        .build();
    ASSERT_FALSE(resource);
    EXPECT_EQ(resource.error().kind(), PersistentResourceError::Kind::JsonDeserialization);
    EXPECT_EQ(resource.error().text(),
              "invalid type: floating point `1.5`, expected i32 at line 1 column 13");
    EXPECT_EQ(log.records().at(0), (Record{Level::Error, "lodex::format",
                                           "failed to parse shaped as pretty JSON\n\ninvalid type: floating "
                                           "point `1.5`, expected i32 at line 1 column 13"}));
}

TEST_F(PersistentTest, ParentThatIsAFileCannotBeCreated) {
    put(env.root() / "store", "not a folder");
    base::log::Capture log;
    auto resource = builder(path).build();
    ASSERT_FALSE(resource);
    EXPECT_EQ(resource.error().debug().rfind("Filesystem(Os { code: 20", 0), 0u) << resource.error().debug();
    EXPECT_EQ(log.records().at(0).message.rfind(
                  "failed to create the parent directory for thing at " + path.string() + ": ", 0),
              0u);
}

TEST_F(PersistentTest, UnloadedResourceHasNoValueButTheDefaultFileIsWritten) {
    auto absent = builder(path).loaded(false).build();
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->is_loaded());
    EXPECT_TRUE(fs::exists(path));
    put(path, "garbage that is never read");
    auto present = builder(path).loaded(false).build();
    ASSERT_TRUE(present);
    EXPECT_FALSE(present->is_loaded());
}

TEST_F(PersistentTest, UpdateKeepsTheChangeWhenTheWriteFailsAndALaterSaveWritesIt) {
    auto resource = builder(path).build();
    ASSERT_TRUE(resource);
    fs::remove(path);
    fs::create_directory(path);  // nothing can be written there now
    base::log::Capture log;
    auto updated = resource->update([](TestValue& value) { value.v = 40; });
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().kind(), PersistentResourceError::Kind::Filesystem);
    EXPECT_EQ(resource->get().v, 40);
    EXPECT_EQ(log.records().at(0).message.rfind("failed to save new thing to " + path.string() + ": ", 0),
              0u);

    fs::remove(path);
    ASSERT_TRUE(resource->save());
    EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 40\n}");
    EXPECT_EQ(log.records().back(), info("saved new thing to " + path.string()));
}

TEST_F(PersistentTest, SaveOfAValueThatCannotBeEncodedLeavesTheFile) {
    auto resource = builder(path).build();
    ASSERT_TRUE(resource);
    base::log::Capture log;
    resource->get_mut().v = -3;
    ASSERT_FALSE(resource->save());
    EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 7\n}");
    EXPECT_EQ(log.records(),
              (std::vector{
                  Record{Level::Error, "lodex::format",
                         "failed to serialize thing to pretty JSON\n\nnegative value"},
                  error("failed to save new thing to " + path.string() + " due to a serialization error")}));
}

TEST_F(PersistentTest, ReloadTakesTheFileOrKeepsTheValue) {
    auto resource = builder(path).build();
    ASSERT_TRUE(resource);
    put(path, "{\"v\":5}");  // another process changed it
    ASSERT_TRUE(resource->reload());
    EXPECT_EQ(resource->get().v, 5);

    put(path, "{\"v\":");
    base::log::Capture log;
    EXPECT_FALSE(resource->reload());
    EXPECT_EQ(resource->get().v, 5);
    EXPECT_EQ(log.records().back(),
              error("failed to reload thing from " + path.string() + " due to a deserialization error"));

    fs::remove(path);
    auto missing = resource->reload();
    ASSERT_FALSE(missing);
    EXPECT_EQ(log.records().back(), error("failed to reload thing from " + path.string() +
                                          ": No such file or directory (os error 2)"));
    EXPECT_EQ(resource->get().v, 5);
}

TEST_F(PersistentTest, RevertPutsTheDefaultInFileAndMemory) {
    auto resource = builder(path).build();
    ASSERT_TRUE(resource);
    resource->get_mut() = TestValue{1, 55};

    fs::remove(path);
    fs::create_directory(path);
    EXPECT_FALSE(resource->revert_to_default());
    EXPECT_EQ(resource->get(), (TestValue{1, 55}));

    fs::remove(path);
    base::log::Capture log;
    ASSERT_TRUE(resource->revert_to_default());
    EXPECT_EQ(resource->get(), (TestValue{7, 0}));  // the memory-only member takes what decoding gives
    EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 7\n}");
    EXPECT_EQ(log.records(), (std::vector{info("reverted thing to default in " + path.string()),
                                          info("reverted thing to default in memory")}));
}

TEST_F(PersistentTest, RevertOnAnUnloadedResource) {
    auto resource = builder(path).loaded(false).build();
    ASSERT_TRUE(resource);
    ASSERT_TRUE(resource->revert_to_default());
    EXPECT_FALSE(resource->is_loaded());
    ASSERT_TRUE(resource->revert_to_default_in_memory());
    EXPECT_TRUE(resource->is_loaded());
}

TEST_F(PersistentTest, ProgrammingErrorsStopTheProgram) {
    using Builder = lodex::PersistentResourceBuilder<TestValue>;
    EXPECT_EXIT((void)Builder().build(), ::testing::ExitedWithCode(101),
                "persistent resource name is not set");
    EXPECT_EXIT((void)Builder().name("n").build(), ::testing::ExitedWithCode(101),
                "persistent resource format is not set");
    EXPECT_EXIT((void)Builder().name("n").format(StorageFormat::Json).build(), ::testing::ExitedWithCode(101),
                "persistent resource path is not set");
    EXPECT_EXIT((void)Builder().name("n").format(StorageFormat::Json).path(path).build(),
                ::testing::ExitedWithCode(101), "persistent resource default is not set");

    put(path, "{\"v\":1}");
    EXPECT_EXIT(
        (void)builder(path).revertible(false).revert_to_default_on_deserialization_errors(true).build(),
        ::testing::ExitedWithCode(101),
        "revert to default on deserialization errors is set for a non-revertible");
    EXPECT_EQ(testsupport::file_text(path), "{\"v\":1}");

    auto unloaded = builder(path).loaded(false).revertible(false).build();
    ASSERT_TRUE(unloaded);
    EXPECT_EXIT((void)unloaded->get(), ::testing::ExitedWithCode(101), "tried to get unloaded thing");
    EXPECT_EXIT((void)unloaded->get_mut(), ::testing::ExitedWithCode(101),
                "tried to get unloaded thing mutably");
    EXPECT_EXIT((void)unloaded->update([](TestValue&) {}), ::testing::ExitedWithCode(101),
                "tried to update unloaded thing");
    EXPECT_EXIT((void)unloaded->save(), ::testing::ExitedWithCode(101), "tried to save unloaded thing");
    EXPECT_EXIT((void)unloaded->revert_to_default(), ::testing::ExitedWithCode(101),
                "tried to revert non-revertible thing");
}
