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

}  // namespace testsupport
