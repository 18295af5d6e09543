#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/local_socket.hpp"
#include "common_qov/storage_manager.hpp"

namespace {

// Points an environment variable elsewhere for one test and puts it back.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

std::filesystem::path temp_root() {
    auto p = std::filesystem::temp_directory_path() / ("nv_storage_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
}

TEST(StorageManager, FolderUnderTheConfigHome) {
    auto root = temp_root();
    EnvVar config("XDG_CONFIG_HOME", (root / "config").c_str());
    EXPECT_EQ(common_qov::storage_dir(), (root / "config" / "nuvik_xr" / "storage").string());
    EXPECT_EQ(common_qov::storage_dir(), common_qov::storage_dir());
    EXPECT_EQ(common_qov::storage_file_path("ar_space_display_setups"),
              (root / "config" / "nuvik_xr" / "storage" / "ar_space_display_setups.json").string());
    EXPECT_EQ(common_qov::storage_file_path("x.json"),
              (root / "config/nuvik_xr/storage/x.json.json").string());
    EXPECT_FALSE(std::filesystem::exists(root / "config"));  // nothing is created
    std::filesystem::remove_all(root);
}

TEST(StorageManager, FallsBackToHomeConfig) {
    auto root = temp_root();
    EnvVar config("XDG_CONFIG_HOME", nullptr);
    EnvVar home("HOME", root.c_str());
    EXPECT_EQ(common_qov::storage_dir(), (root / ".config" / "nuvik_xr" / "storage").string());
    EnvVar relative("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
    EXPECT_EQ(common_qov::storage_dir(), (root / ".config" / "nuvik_xr" / "storage").string());
    std::filesystem::remove_all(root);
}

TEST(StorageManagerDeathTest, NoFolderEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("XDG_CONFIG_HOME");
            ::unsetenv("HOME");
            common_qov::storage_dir();
        },
        ::testing::ExitedWithCode(101),
        ::testing::Eq("failed to get the storage folder: neither XDG_CONFIG_HOME nor HOME is set\n"));
}

TEST(StorageManager, SocketNameInTheRuntimeFolder) {
    auto root = temp_root();
    EnvVar runtime("XDG_RUNTIME_DIR", root.c_str());
    std::string name;
    std::thread([&] { name = common_qov::socket_name().value(); }).join();
    EXPECT_EQ(name, (root / "nuvikxr.sock").string());
    EXPECT_EQ(common_qov::socket_name().value(), name);
    {
        // Without a runtime folder the socket library's private fallback folder is used.
        EnvVar unset("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(common_qov::socket_name().value(), base::LocalSocketName::resolve("nuvikxr.sock")->path());
    }
    {
        std::string long_dir = "/" + std::string(120, 'x');
        EnvVar too_long("XDG_RUNTIME_DIR", long_dir.c_str());
        EXPECT_EQ(common_qov::socket_name().error(), "socket path too long: " + long_dir + "/nuvikxr.sock");
    }
    std::filesystem::remove_all(root);
}

}  // namespace
