#include "jsonio/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace jsonio {
namespace {

// The shortest round-trip digits of a finite value: sign, digits without the point, and the
// decimal exponent of the first digit.
struct Digits {
    bool negative = false;
    char digits[32] = {};
    int count = 0;
    int exponent = 0;
};

template <class F>
Digits shortest(F value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    Digits d;
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') d.digits[d.count++] = *p;
    // p at 'e'; exponent follows with sign
    ++p;
    bool neg_exp = *p == '-';
    ++p;
    int e = 0;
    for (; p < res.ptr; ++p) e = e * 10 + (*p - '0');
    d.exponent = neg_exp ? -e : e;
    return d;
}

void append_plain_digits(std::string& out, const Digits& d) {
    if (d.negative) out.push_back('-');
    std::string_view digits(d.digits, static_cast<std::size_t>(d.count));
    if (d.exponent < 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out.append(digits);
        return;
    }
    auto int_len = static_cast<std::size_t>(d.exponent) + 1;
    if (digits.size() <= int_len) {
        out.append(digits);
        out.append(int_len - digits.size(), '0');
        out.append(".0");
    } else {
        out.append(digits.substr(0, int_len));
        out.push_back('.');
        out.append(digits.substr(int_len));
    }
}

void append_exponent_digits(std::string& out, const Digits& d, bool plus_sign) {
    if (d.negative) out.push_back('-');
    out.push_back(d.digits[0]);
    if (d.count > 1) {
        out.push_back('.');
        out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
    }
    out.push_back('e');
    if (d.exponent < 0)
        out.push_back('-');
    else if (plus_sign)
        out.push_back('+');
    char buf[8];
    auto res = std::to_chars(buf, buf + sizeof buf, std::abs(d.exponent));
    out.append(buf, res.ptr);
}

template <class F>
void json_impl(std::string& out, F value, int low, int high) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    Digits d = shortest(value);
    if (value == 0) d.exponent = 0;
    if (d.exponent >= low && d.exponent <= high)
        append_plain_digits(out, d);
    else
        append_exponent_digits(out, d, true);
}

template <class F>
void text_impl(std::string& out, F value) {
    if (std::isnan(value)) {
        out.append("NaN");
        return;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? "-inf" : "inf");
        return;
    }
    Digits d = shortest(value);
    if (value == 0) d.exponent = 0;
    if (d.exponent >= -4 && d.exponent < 16)
        append_plain_digits(out, d);
    else
        append_exponent_digits(out, d, false);
}

}  // namespace

void append_json(std::string& out, float value) {
    json_impl(out, value, -6, 12);
}
void append_json(std::string& out, double value) {
    json_impl(out, value, -5, 15);
}
void append_text(std::string& out, float value) {
    text_impl(out, value);
}
void append_text(std::string& out, double value) {
    text_impl(out, value);
}

void append_plain(std::string& out, double value) {
    if (!std::isfinite(value)) {
        text_impl(out, value);
        return;
    }
    Digits d = shortest(value);
    if (value == 0) d.exponent = 0;
    append_plain_digits(out, d);
}

}  // namespace jsonio
