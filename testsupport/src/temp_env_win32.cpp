#include <windows.h>

#include <cstdlib>
#include <random>

#include "testsupport/temp_env.hpp"

namespace testsupport {

// Windows finds the user's folders through known-folder lookups, not the environment; the
// variables are set all the same so code that reads them stays inside the test's tree.
TempEnv::TempEnv() {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() / ("nv-env-" + std::to_string(random()));
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
        {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "run"}};
    for (auto [name, sub] : folders) {
        const char* previous = std::getenv(name);
        saved_.push_back({name, {previous != nullptr, previous ? previous : ""}});
        std::filesystem::create_directories(root_ / sub);
        _putenv_s(name, (root_ / sub).string().c_str());
    }
}

TempEnv::~TempEnv() {
    for (auto& [name, value] : saved_) _putenv_s(name.c_str(), value.first ? value.second.c_str() : "");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace testsupport
