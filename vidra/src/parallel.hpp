#pragma once
// A small data-parallel pool: splits a range of rows between its workers and the caller, and
// returns once every part is done.
#include <cstddef>
#include <functional>

namespace vidra::detail {

void parallel_rows(std::size_t rows, const std::function<void(std::size_t begin, std::size_t end)>& body);

}  // namespace vidra::detail
