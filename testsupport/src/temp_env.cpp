#include "testsupport/temp_env.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace testsupport {

TempEnv::TempEnv() {
    char pattern[] = "/tmp/nv-env-XXXXXX";
    root_ = ::mkdtemp(pattern);
    const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                           {"XDG_CONFIG_HOME", "config"},
                                                           {"XDG_CACHE_HOME", "cache"},
                                                           {"XDG_DATA_HOME", "data"},
                                                           {"XDG_RUNTIME_DIR", "run"}};
    for (auto [name, sub] : folders) {
        const char* previous = std::getenv(name);
        saved_.push_back({name, {previous != nullptr, previous ? previous : ""}});
        std::filesystem::create_directories(root_ / sub);
        ::setenv(name, (root_ / sub).c_str(), 1);
    }
    ::chmod((root_ / "run").c_str(), 0700);
}

TempEnv::~TempEnv() {
    for (auto& [name, value] : saved_) {
        if (value.first)
            ::setenv(name.c_str(), value.second.c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace testsupport
