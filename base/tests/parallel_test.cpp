// The data-parallel pool: every row of a range handed out exactly once, also while several
// callers use the pool at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/parallel.hpp"

namespace {

TEST(ParallelRows, EveryRowOnceFromSeveralCallers) {
    auto check = [] {
        for (std::size_t rows : {0u, 1u, 31u, 1080u, 4321u}) {
            std::vector<std::atomic<int>> seen(rows);
            base::parallel_rows(rows, [&](std::size_t begin, std::size_t end) {
                for (std::size_t r = begin; r < end; ++r) seen[r].fetch_add(1);
            });
            for (std::size_t r = 0; r < rows; ++r) ASSERT_EQ(seen[r].load(), 1) << rows << " row " << r;
        }
    };
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) check();
    });
    for (int i = 0; i < 20; ++i) check();
    other.join();
}

}  // namespace
