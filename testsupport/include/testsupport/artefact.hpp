#pragma once
// Where a test leaves what a person may want to look at afterwards (screenshots, frames): the
// folder NV_TEST_ARTEFACTS names, else the temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline std::string artefact(const std::string& name) {
    const char* dir = std::getenv("NV_TEST_ARTEFACTS");
    return (std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path().string()) / name)
        .string();
}

// Copies `file` to the artefact `name`, over an earlier one. mingw's libstdc++ (GCC 12) refuses
// to copy over an existing file even with overwrite_existing ("File exists": the C runtime's
// stat gives every file inode 0, so the two look like one file): the old copy goes first.
inline void keep_artefact(const std::filesystem::path& file, const std::string& name) {
    const std::filesystem::path kept = artefact(name);
    std::filesystem::remove(kept);
    std::filesystem::copy_file(file, kept);
}

}  // namespace testsupport
