#include "nuvikcore/records.hpp"

#include <charconv>
#include <cmath>

namespace nuvikcore::records {

std::string number_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    double magnitude = std::fabs(value);
    bool fixed = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                fixed ? std::chars_format::fixed : std::chars_format::scientific);
    std::string out(buffer, result.ptr);
    if (fixed && out.find('.') == std::string::npos) out += ".0";
    return out;
}

void Custom<F32Array4>::read(Reader& r, F32Array4& v) {
    auto values = r.f32_list();
    if (values.size() != 4)
        throw DecodeError(DecodeError::Kind::BadCount,
                          "a quaternion has 4 numbers, the message has " + std::to_string(values.size()));
    for (std::size_t i = 0; i < 4; ++i) v.values[i] = values[i];
}

void Custom<F32Array4>::text(std::string& out, const F32Array4& v) {
    out += "[";
    for (std::size_t i = 0; i < v.values.size(); ++i) {
        if (i) out += ", ";
        out += number_text(v.values[i]);
    }
    out += "]";
}

}  // namespace nuvikcore::records
