#pragma once
// Paths in the build tree (programs, libraries, the screenshot folder) reach a test's code relative
// to the build's root, which the program finds at run time above its own file (CMake's cache marks
// it): with absolute paths in its definitions, each clone's objects would be its own and another
// clone would miss the compiler cache. nv_build_path in CMake defines the names.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "testsupport/program_file.hpp"

namespace testsupport {

inline const std::filesystem::path& build_root() {
    static const std::filesystem::path root = [] {
        const std::filesystem::path program = program_file();
        std::error_code error;
        for (std::filesystem::path dir = program.parent_path(); !error && !dir.empty();
             dir = dir.parent_path()) {
            if (std::filesystem::exists(dir / "CMakeCache.txt", error)) return dir;
            if (dir == dir.root_path()) break;
        }
        std::fprintf(stderr, "testsupport: no build tree above %s\n", program.string().c_str());
        std::abort();
    }();
    return root;
}

// The full name of `relative`, a path below the build's root, as a C string that stays valid for
// the rest of the run (the names stand where string literals stood).
inline const char* in_build_tree(const char* relative) {
    static std::mutex mutex;
    static std::map<std::string, std::string> names;
    const std::lock_guard lock(mutex);
    auto [at, made] = names.try_emplace(relative);
    if (made) at->second = (build_root() / relative).lexically_normal().string();
    return at->second.c_str();
}

}  // namespace testsupport
