#pragma once
// The built renderer program as a child process, its output on a pipe; and reading the files
// the tests' helper programs leave.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/child_process.hpp"

namespace skydeck::testing {

class Program : public testsupport::ChildProcess {
public:
    Program(std::vector<std::string> args, const std::filesystem::path& cwd)
        : ChildProcess(SKYDECK_PROGRAM, std::move(args), {.cwd = cwd, .unset_env = {}}) {}
};

// A file's whole text; empty when it cannot be read (yet).
inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number of `KEY=` in xdotool's --shell output; -1 when absent.
inline int value_of(const std::string& shell, const std::string& key) {
    auto at = shell.find(key + "=");
    return at == std::string::npos ? -1 : std::stoi(shell.substr(at + key.size() + 1));
}

}  // namespace skydeck::testing
