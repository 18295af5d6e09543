#pragma once
// A fusion state over a temporary folder, a hand-set wall clock and a queue large enough that
// a test never waits on it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "ar_bridge/fusion_data.hpp"
#include "testsupport/temp_env.hpp"

namespace fusion_test {

struct ManualClock {
    std::shared_ptr<std::atomic<std::uint64_t>> now = std::make_shared<std::atomic<std::uint64_t>>(1'000'000);
    ar_bridge::WallClock clock() const {
        return [now = now] { return now->load(); };
    }
    void set(std::uint64_t ms) { now->store(ms); }
    void advance(std::uint64_t ms) { now->fetch_add(ms); }
};

inline std::vector<ar_bridge::FusionEvent> drain(base::Receiver<ar_bridge::FusionEvent>& rx) {
    std::vector<ar_bridge::FusionEvent> out;
    while (auto e = rx.try_recv()) out.push_back(std::move(*e));
    return out;
}

inline std::vector<std::string> texts(const std::vector<ar_bridge::FusionEvent>& events) {
    std::vector<std::string> out;
    out.reserve(events.size());
    for (const auto& e : events) out.push_back(ar_bridge::to_text(e));
    return out;
}

inline void expect_near(const ar_bridge::Quat& actual, const ar_bridge::Quat& expected,
                        float tolerance = 1e-6F) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

}  // namespace fusion_test
