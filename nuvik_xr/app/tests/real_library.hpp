#pragma once
// Load options for tests of the real companion library: the build's copy in `dir`, found through
// the library folder variable alone (no installation folder to fall back on).
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "nuvik_native/loader.hpp"

namespace nvx::testing {

inline nuvik_native::LoadOptions realLibraryIn(std::string dir) {
    nuvik_native::LoadOptions options;
    options.installation_dir = "/nonexistent";
    options.getenv = [dir = std::move(dir)](std::string_view variable) -> std::optional<std::string> {
        if (variable == nuvik_native::kLibraryDirVariable) return dir;
        return std::nullopt;
    };
    return options;
}

}  // namespace nvx::testing
