#include "common_qov/persistent_init.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "expected_storage_folder.hpp"
#include "test_value.hpp"
#include "testsupport/temp_env.hpp"

namespace fs = std::filesystem;

namespace {
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(InitPersistent, FirstStartWritesTheDefaultSilently) {
    testsupport::TempEnv env;
    fs::path path = env.root() / "storage" / "thing.json";
    base::out::CaptureLines out;
    auto resource = common_qov::init_persistent_at("thing", path, TestValue{3});
    EXPECT_EQ(resource.get().v, 3);
    EXPECT_TRUE(resource.is_revertible());
    EXPECT_EQ(slurp(path), "{\n  \"v\": 3\n}");
    EXPECT_TRUE(out.lines().empty());
}

TEST(InitPersistent, DamagedFileIsMovedAsideAndReplacedByTheDefault) {
    testsupport::TempEnv env;
    fs::path path = env.root() / "thing.json";
    std::ofstream(path) << "{";
    base::out::CaptureLines out;
    auto resource = common_qov::init_persistent_at("thing", path, TestValue{3});
    EXPECT_EQ(resource.get().v, 3);
    EXPECT_EQ(out.lines(), (std::vector<std::string>{"Failed to load persistent data: expected value at line 1 column 1",
                                                     "Deleted Persistent file: " + path.string()}));
    EXPECT_EQ(slurp(path.string() + ".bad"), "{");  // the user's content is kept
    EXPECT_EQ(slurp(path), "{\n  \"v\": 3\n}");
}

TEST(InitPersistent, SecondFailureStopsTheProgram) {
    testsupport::TempEnv env;
    // A folder where the file should be cannot be moved aside, and fails the second build too.
    fs::path path = env.root() / "thing.json";
    fs::create_directories(path);
    EXPECT_EXIT(common_qov::init_persistent_at("thing", path, TestValue{3}), ::testing::ExitedWithCode(101),
                "failed to initialize persistent data: Filesystem\\(Os \\{ code: 21");
    // A storage folder that cannot be created: nothing to move aside.
    std::ofstream(env.root() / "file") << "x";
    EXPECT_EXIT(common_qov::init_persistent_at("thing", env.root() / "file" / "thing.json", TestValue{3}),
                ::testing::ExitedWithCode(101), "failed to initialize persistent data");
}

TEST(InitPersistent, DisplaySetupsLiveInTheStorageFolder) {
    testsupport::TempEnv env;
    auto setups = common_qov::load_display_setups();
    EXPECT_TRUE(setups.get().setups.empty());
    fs::path file = common_qov::path_from_utf8(common_qov::storage_dir()) / "ar_space_display_setups.json";
    EXPECT_EQ(file, expected_storage_folder(env) / "ar_space_display_setups.json");
    EXPECT_EQ(slurp(file), "{\n  \"setups\": {}\n}");
}

TEST(TryInitPersistent, SecondFailureIsReturnedWithTheSameLines) {
    testsupport::TempEnv env;
    fs::path path = env.root() / "thing.json";
    fs::create_directories(path);
    base::out::CaptureLines out;
    auto resource = common_qov::try_init_persistent_at("thing", path, TestValue{3});
    ASSERT_FALSE(resource);
    EXPECT_EQ(resource.error().kind(), lodex::PersistentResourceError::Kind::Filesystem);
    ASSERT_EQ(out.lines().size(), 1u);
    EXPECT_EQ(out.lines()[0].rfind("Failed to load persistent data: ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(path));  // left alone
}
