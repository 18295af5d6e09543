#pragma once
// A small data-parallel pool: splits a range of rows between its workers and the caller, and
// returns once every part is done.
#include <cstddef>
#include <functional>

namespace base {

// Runs `body` over [0, rows) in parts of at least `min_rows_per_part` rows. While another caller
// has the pool, this one does its whole range alone instead of waiting for it.
void parallel_rows(std::size_t rows, const std::function<void(std::size_t begin, std::size_t end)>& body,
                   std::size_t min_rows_per_part = 32);

}  // namespace base
