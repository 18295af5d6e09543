#pragma once
#include <string_view>

namespace base::out::detail {

// Writes all of `bytes` to standard output, retrying short writes; errors are dropped.
void write_stdout_whole(std::string_view bytes);

}  // namespace base::out::detail
