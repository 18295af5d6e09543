#pragma once
// Helper programs of the tests in processes of their own, started together.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lodex_test {

// The helper program `name` in the folder of the running test program.
std::filesystem::path beside_this_program(std::string_view name);

// Starts `program` once per argument list, all before waiting for any, then waits for every one.
// The exit statuses in the same order; -1 for a run that could not start or did not end by itself.
std::vector<int> run_together(const std::filesystem::path& program,
                              const std::vector<std::vector<std::string>>& runs);

}  // namespace lodex_test
