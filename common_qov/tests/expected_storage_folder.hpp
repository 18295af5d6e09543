#pragma once
// Where the storage folder must be for a test's environment, found independently of the code
// under test: the XDG config folder on Linux, the roaming application-data known folder on Windows.
#include <filesystem>

#include "testsupport/temp_env.hpp"

std::filesystem::path expected_storage_folder(const testsupport::TempEnv& env);
