#pragma once
// A programming error the program cannot go on from: the message goes to standard error and
// the process ends with status 101 at once, without unwinding.
#include <fmt/format.h>

#include <string_view>

namespace base {

// Printed as "fatal: <message>".
[[noreturn]] void fatal(std::string_view message);

template <class... Args>
[[noreturn]] void fatal(fmt::format_string<Args...> format, Args&&... args) {
    fatal(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

// The same stop for a line whose text is fixed: printed as it is, without the prefix.
[[noreturn]] void fatal_line(std::string_view line);

}  // namespace base
