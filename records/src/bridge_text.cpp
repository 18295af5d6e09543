#include <charconv>
#include <cmath>

#include "records/fusion_event.hpp"
#include "records/wire.hpp"

namespace records {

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

void Custom<F32Array4>::read(wire::Reader& r, F32Array4& v) {
    auto values = r.f32_list();
    if (values.size() != 4)
        throw wire::DecodeError(
            wire::DecodeError::Kind::BadCount,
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

std::size_t Custom<F32Array4>::hash(const F32Array4& v) {
    std::size_t seed = 0;
    for (float f : v.values) codec::detail::combine(seed, std::hash<float>{}(f));
    return seed;
}

}  // namespace records
