#include "base/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace base {

void fatal(std::string_view message) {
    std::string line = "fatal: ";
    line.append(message);
    fatal_line(line);
}

void fatal_line(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace base
