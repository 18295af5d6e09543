#include "models/refresh_rate.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace nvx {

QString refreshRateText(double rate) {
    if (!std::isfinite(rate)) return QString::number(rate);
    std::array<char, 64> digits{};
    const auto narrow = static_cast<float>(rate);
    const auto result = static_cast<double>(narrow) == rate
                            ? std::to_chars(digits.data(), digits.data() + digits.size(), narrow)
                            : std::to_chars(digits.data(), digits.data() + digits.size(), rate);
    QString text = QString::fromLatin1(digits.data(), static_cast<int>(result.ptr - digits.data()));
    if (!text.contains('.') && !text.contains('e')) text += ".0";
    return text;
}

}  // namespace nvx
