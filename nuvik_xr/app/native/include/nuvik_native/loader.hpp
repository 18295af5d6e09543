#pragma once
// Finding the companion library. NUVIKCORE_LIB_DIR names the folder when it is set; otherwise,
// in development builds only, a development folder relative to the installation folder (never
// the working directory). When the file is not in that folder the library is opened by its
// plain name, so the system's search applies.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nuvik_native {

#if defined(_WIN32)
inline constexpr const char* kLibraryFileName = "nuvikcore.dll";
#else
inline constexpr const char* kLibraryFileName = "libnuvikcore.so";
#endif
inline constexpr const char* kLibraryDirVariable = "NUVIKCORE_LIB_DIR";

struct LoadOptions {
    std::filesystem::path installation_dir;
    // Relative to `installation_dir`; unset outside development builds.
    std::optional<std::filesystem::path> dev_dir;
    std::string file_name = kLibraryFileName;
    std::function<std::optional<std::string>(std::string_view)> getenv;

    // The running program's folder, the process environment, and "." as the development
    // folder in development builds (the app and its library are built side by side).
    static LoadOptions defaults();
};

struct LibraryLocation {
    std::string target;  // a full path, or the plain file name
    bool by_path = false;
    std::optional<std::filesystem::path> missing_candidate;  // tried first and not there

    // How the library was opened, for error texts.
    std::string describe() const;
};

LibraryLocation locate_library(const LoadOptions& options);

}  // namespace nuvik_native
