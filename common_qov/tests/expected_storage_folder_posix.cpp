#include "expected_storage_folder.hpp"

std::filesystem::path expected_storage_folder(const testsupport::TempEnv& env) {
    return env.config_home() / "nuvik_xr" / "storage";
}
