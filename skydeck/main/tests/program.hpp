#pragma once
// The built renderer program as a child process, its output on a pipe.
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/child_process.hpp"

namespace skydeck::testing {

class Program : public testsupport::ChildProcess {
public:
    Program(std::vector<std::string> args, const std::filesystem::path& cwd)
        : ChildProcess(SKYDECK_PROGRAM, std::move(args), {.cwd = cwd, .unset_env = {}}) {}
};

}  // namespace skydeck::testing
