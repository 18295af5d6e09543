#pragma once
// Points HOME and the XDG folders of this process at a fresh temporary folder for its lifetime;
// under Wine also the user's profile, where Windows keeps the roaming application data.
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

  private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
    std::filesystem::path profile_;  // under Wine: the profile of a user of its own
    std::wstring saved_user_;
};

}  // namespace testsupport
