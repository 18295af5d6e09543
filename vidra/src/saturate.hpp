#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace vidra::detail {

// Float to integer the way a saturating cast does it: NaN gives 0, out-of-range values the bound.
template <class Int, class Float>
Int saturate(Float value) {
    if (std::isnan(value)) return 0;
    constexpr auto lo = std::numeric_limits<Int>::min();
    constexpr auto hi = std::numeric_limits<Int>::max();
    if (value <= static_cast<Float>(lo)) return lo;
    if (value >= static_cast<Float>(hi)) return hi;
    return static_cast<Int>(value);
}

}  // namespace vidra::detail
