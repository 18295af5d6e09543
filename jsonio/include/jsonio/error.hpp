#pragma once
// A reading fault: its words and the place in the text where reading stopped.
#include <cstddef>
#include <string>

#include <tl/expected.hpp>

namespace jsonio {

struct Error {
    std::string message;     // e.g. "missing field `id`"
    std::size_t line = 0;    // 1-based
    std::size_t column = 0;  // bytes consumed on that line

    // The full fault text: "<message> at line <line> column <column>".
    std::string text() const;

    bool operator==(const Error&) const = default;
};

template <class T>
using Result = tl::expected<T, Error>;

}  // namespace jsonio
