#pragma once
// Points HOME and the XDG folders of this process at a fresh temporary folder for its lifetime.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path config_home() const { return root_ / "config"; }
    std::filesystem::path runtime_dir() const { return root_ / "run"; }

    // Whether the user's folders (the program's stored files among them) follow this
    // environment. Windows finds them through known-folder lookups, which it does not change:
    // under Wine they are the prefix's, shared by every test run in it.
#if defined(_WIN32)
    static constexpr bool holds_user_folders() { return false; }
#else
    static constexpr bool holds_user_folders() { return true; }
#endif

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

}  // namespace testsupport
