#include "nuvik_native/loader.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/temp_env.hpp"

namespace {

using namespace nuvik_native;
namespace fs = std::filesystem;

class Locate : public ::testing::Test {
  protected:
    void SetUp() override {
        install = env.root() / "install";
        dev = install / "dev";
        other = env.root() / "other";
        for (const auto& dir : {install, dev, other}) fs::create_directories(dir);
    }
    static void touch(const fs::path& file) { std::ofstream(file) << "x"; }

    LoadOptions options(std::optional<std::string> lib_dir, std::optional<fs::path> dev_dir) const {
        LoadOptions o;
        o.installation_dir = install;
        o.dev_dir = std::move(dev_dir);
        o.getenv = [lib_dir = std::move(lib_dir)](std::string_view name) -> std::optional<std::string> {
            return name == kLibraryDirVariable ? lib_dir : std::nullopt;
        };
        return o;
    }

    testsupport::TempEnv env;
    fs::path install, dev, other;
};

TEST_F(Locate, FollowsTheOrderOfTheVariableTheDevelopmentFolderAndTheSystemSearch) {
    touch(dev / kLibraryFileName);
    touch(other / kLibraryFileName);

    // The variable names the folder.
    auto by_variable = locate_library(options(other.string(), fs::path("dev")));
    EXPECT_TRUE(by_variable.by_path);
    EXPECT_EQ(fs::path(by_variable.target), other / kLibraryFileName);

    // Without it, the development folder, taken against the installation folder.
    auto by_dev = locate_library(options(std::nullopt, fs::path("dev")));
    EXPECT_TRUE(by_dev.by_path);
    EXPECT_EQ(fs::path(by_dev.target), dev / kLibraryFileName);

    // Outside development builds there is none: the plain name.
    auto release = locate_library(options(std::nullopt, std::nullopt));
    EXPECT_FALSE(release.by_path);
    EXPECT_EQ(release.target, kLibraryFileName);
    EXPECT_FALSE(release.missing_candidate);
}

TEST_F(Locate, AVariableFolderWithoutTheFileSkipsTheDevelopmentFolder) {
    touch(dev / kLibraryFileName);
    auto empty = env.root() / "empty";
    fs::create_directories(empty);
    auto location = locate_library(options(empty.string(), fs::path("dev")));
    EXPECT_FALSE(location.by_path);
    EXPECT_EQ(location.target, kLibraryFileName);
    ASSERT_TRUE(location.missing_candidate);
    EXPECT_EQ(*location.missing_candidate, empty / kLibraryFileName);
    EXPECT_NE(location.describe().find((empty / kLibraryFileName).string()), std::string::npos)
        << location.describe();
}

TEST_F(Locate, TheWorkingDirectoryPlaysNoPart) {
    auto saved = fs::current_path();
    fs::current_path(other);
    touch(other / "dev-elsewhere");
    fs::create_directories(other / "dev");
    touch(other / "dev" / kLibraryFileName);
    auto location = locate_library(options(std::nullopt, fs::path("dev")));
    fs::current_path(saved);
    EXPECT_FALSE(location.by_path);
    EXPECT_EQ(location.missing_candidate, dev / kLibraryFileName);
}

TEST_F(Locate, AFolderWhereTheFileShouldBeIsNotTheLibrary) {
    fs::create_directories(dev / kLibraryFileName);
    auto location = locate_library(options(std::nullopt, fs::path("dev")));
    EXPECT_FALSE(location.by_path);
}

}  // namespace
