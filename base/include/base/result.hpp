#pragma once
// Fallible operations return a value or a small error; tl::expected stands in for C++23 std::expected.
#include <tl/expected.hpp>

namespace base {

template <class T, class E>
using Result = tl::expected<T, E>;

using tl::make_unexpected;
using tl::unexpected;

}  // namespace base
