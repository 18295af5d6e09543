#pragma once
// The one way a monitor's refresh rate is printed.
#include <QString>

namespace nvx {

// The shortest digits that give the rate back, with at least one fractional digit: 60 → "60.0",
// 143.9 → "143.9". The rate crosses the library as a 32-bit float, so 143.9 arrives as
// 143.899993896…; a rate that a float holds exactly is printed in a float's own digits.
QString refreshRateText(double rate);

}  // namespace nvx
