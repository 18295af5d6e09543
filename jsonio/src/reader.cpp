#include "jsonio/reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "jsonio/numbers.hpp"
#include "jsonio/text.hpp"
#include "jsonio/utf8.hpp"

namespace jsonio {

namespace {

// Whether a JSON number's text is below 1 in magnitude, read from its digits alone: when a
// conversion is out of range this tells an underflow from an overflow on every platform
// (mingw's long double conversion has no wider range than double's).
bool below_one(std::string_view text) {
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    std::int64_t integer_digits = -1, first_nonzero = -1, position = 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            integer_digits = position;
            continue;
        }
        if (first_nonzero < 0 && text[i] != '0') first_nonzero = position;
        ++position;
    }
    if (integer_digits < 0) integer_digits = position;
    if (first_nonzero < 0) return true;
    std::int64_t exponent = 0;
    bool negative_exponent = false;
    if (i < text.size()) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
        for (; i < text.size(); ++i) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
    }
    if (negative_exponent) exponent = -exponent;
    // The power of ten of the first significant digit.
    return integer_digits - 1 - first_nonzero + exponent < 0;
}

}  // namespace

void Reader::fail(std::string message) const {
    throw Fault{std::move(message), pos_};
}

void Reader::fail_peek(std::string message) const {
    throw Fault{std::move(message), pos_ < text_.size() ? pos_ + 1 : pos_};
}

Error Reader::error(const Fault& fault) const {
    Error e;
    e.message = fault.message;
    std::size_t end = fault.offset < text_.size() ? fault.offset : text_.size();
    e.line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (text_[i] == '\n') {
            ++e.line;
            line_start = i + 1;
        }
    e.column = end - line_start;
    return e;
}

void Reader::literal(std::string_view rest) {
    for (char expected : rest) {
        if (pos_ >= text_.size()) fail("EOF while parsing a value");
        char c = text_[pos_++];
        if (c != expected) fail("expected ident");
    }
}

void Reader::invalid_type(std::string_view expected) {
    std::string found;
    switch (peek()) {
        case 'n':
            ++pos_;
            literal("ull");
            fail("invalid type: null, expected " + std::string(expected));
        case 't':
            ++pos_;
            literal("rue");
            found = "boolean `true`";
            break;
        case 'f':
            ++pos_;
            literal("alse");
            found = "boolean `false`";
            break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            Number n = parse_number();
            if (n.kind == Number::Kind::Unsigned)
                found = "integer `" + std::to_string(n.u) + "`";
            else if (n.kind == Number::Kind::Signed)
                found = "integer `" + std::to_string(n.i) + "`";
            else {
                found = "floating point `";
                append_plain(found, n.f);
                found += "`";
            }
            break;
        }
        case '"': {
            auto s = parse_string();
            found = "string ";
            append_text_string(found, s);
            break;
        }
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        case kEnd: fail_peek("EOF while parsing a value");
        default: fail_peek("expected value");
    }
    fail("invalid type: " + found + ", expected " + std::string(expected));
}

void Reader::unexpected_value(std::string_view expected) {
    if (peek() == kEnd) fail_peek("EOF while parsing a value");
    invalid_type(expected);
}

bool Reader::read_bool() {
    int c = peek();
    if (c == 't') {
        ++pos_;
        literal("rue");
        return true;
    }
    if (c == 'f') {
        ++pos_;
        literal("alse");
        return false;
    }
    unexpected_value("a boolean");
}

void Reader::read_unit() {
    if (peek() == 'n') {
        ++pos_;
        literal("ull");
        return;
    }
    unexpected_value("unit");
}

bool Reader::read_null_if_present() {
    if (peek() != 'n') return false;
    ++pos_;
    literal("ull");
    return true;
}

std::string_view Reader::read_string(std::string_view expected) {
    if (peek() == '"') return parse_string();
    unexpected_value(expected);
}

Number Reader::read_number(std::string_view expected) {
    int c = peek();
    if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
    unexpected_value(expected);
}

std::uint64_t Reader::read_unsigned(std::uint64_t max, std::string_view type_name) {
    Number n = read_number(type_name);
    if (n.kind == Number::Kind::Unsigned) {
        if (n.u <= max) return n.u;
        fail("invalid value: integer `" + std::to_string(n.u) + "`, expected " + std::string(type_name));
    }
    if (n.kind == Number::Kind::Signed)
        fail("invalid value: integer `" + std::to_string(n.i) + "`, expected " + std::string(type_name));
    std::string s = "invalid type: floating point `";
    append_plain(s, n.f);
    fail(s + "`, expected " + std::string(type_name));
}

std::int64_t Reader::read_signed(std::int64_t min, std::int64_t max, std::string_view type_name) {
    Number n = read_number(type_name);
    if (n.kind == Number::Kind::Unsigned) {
        if (n.u <= static_cast<std::uint64_t>(max)) return static_cast<std::int64_t>(n.u);
        fail("invalid value: integer `" + std::to_string(n.u) + "`, expected " + std::string(type_name));
    }
    if (n.kind == Number::Kind::Signed) {
        if (n.i >= min && n.i <= max) return n.i;
        fail("invalid value: integer `" + std::to_string(n.i) + "`, expected " + std::string(type_name));
    }
    std::string s = "invalid type: floating point `";
    append_plain(s, n.f);
    fail(s + "`, expected " + std::string(type_name));
}

double Reader::read_f64() {
    Number n = read_number("f64");
    switch (n.kind) {
        case Number::Kind::Unsigned: return static_cast<double>(n.u);
        case Number::Kind::Signed: return static_cast<double>(n.i);
        case Number::Kind::Float: break;
    }
    return n.f;
}

float Reader::read_f32() {
    Number n = read_number("f32");
    // Rounded once, straight from the text to the nearest float.
    float value = 0;
    auto res = std::from_chars(n.text.data(), n.text.data() + n.text.size(), value);
    if (res.ec == std::errc{}) return value;
    double wide = 0;
    res = std::from_chars(n.text.data(), n.text.data() + n.text.size(), wide);
    if (res.ec != std::errc{}) {
        if (below_one(n.text)) return n.text[0] == '-' ? -0.0f : 0.0f;
        fail("number out of range");
    }
    constexpr double kMax = std::numeric_limits<float>::max();
    // Half an ulp above the largest float still rounds down to it.
    constexpr double kRoundLimit = 3.4028235677973366e38;
    if (std::fabs(wide) <= kMax) return static_cast<float>(wide);
    if (std::fabs(wide) < kRoundLimit)
        return wide < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    fail("number out of range");
}

void Reader::scan_number(bool& is_float, bool& overflow, std::uint64_t& magnitude) {
    auto digit_at = [&](std::size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
    if (text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size()) fail("EOF while parsing a value");
    if (text_[pos_] == '0') {
        ++pos_;
        if (digit_at(pos_)) fail_peek("invalid number");
    } else if (digit_at(pos_)) {
        while (digit_at(pos_)) {
            auto d = static_cast<std::uint64_t>(text_[pos_] - '0');
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
            magnitude = magnitude * 10 + d;
            ++pos_;
        }
    } else {
        fail_peek("invalid number");
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        is_float = true;
        ++pos_;
        if (pos_ >= text_.size()) fail("EOF while parsing a value");
        if (!digit_at(pos_)) fail_peek("invalid number");
        while (digit_at(pos_)) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        is_float = true;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= text_.size()) fail("EOF while parsing a value");
        if (!digit_at(pos_)) fail_peek("invalid number");
        while (digit_at(pos_)) ++pos_;
    }
}

Number Reader::parse_number() {
    std::size_t start = pos_;
    bool is_float = false, overflow = false;
    std::uint64_t magnitude = 0;
    scan_number(is_float, overflow, magnitude);
    Number n;
    n.text = text_.substr(start, pos_ - start);
    bool negative = text_[start] == '-';
    if (!is_float && !overflow) {
        if (!negative) {
            n.kind = Number::Kind::Unsigned;
            n.u = magnitude;
            return n;
        }
        constexpr auto kMinMagnitude = std::uint64_t{1} << 63;
        if (magnitude != 0 && magnitude <= kMinMagnitude) {
            n.kind = Number::Kind::Signed;
            n.i = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(magnitude);
            return n;
        }
    }
    n.kind = Number::Kind::Float;
    auto res = std::from_chars(n.text.data(), n.text.data() + n.text.size(), n.f);
    if (res.ec != std::errc{}) {
        if (!below_one(n.text)) fail("number out of range");
        long double widest = 0;
        std::from_chars(n.text.data(), n.text.data() + n.text.size(), widest);
        n.f = static_cast<double>(widest);  // below the smallest double: rounds to it or to zero
        if (n.f == 0 && negative) n.f = -0.0;
    }
    return n;
}

std::uint32_t Reader::hex4() {
    if (text_.size() - pos_ < 4) {
        pos_ = text_.size();
        fail("EOF while parsing a string");
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        char c = text_[pos_++];
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v |= static_cast<std::uint32_t>(c - 'A' + 10);
        else
            fail("invalid escape");
    }
    return v;
}

// Validates the UTF-8 sequence that starts at pos_ and steps over it.
void Reader::check_utf8() {
    const Utf8Sequence sequence = utf8_sequence(text_, pos_);
    if (sequence.kind == Utf8Sequence::Kind::Valid) {
        pos_ += sequence.length;
        return;
    }
    // A text that ends before the length its lead byte gives ends the string early, whatever
    // the bytes that are there.
    if (text_.size() - pos_ < utf8_length(static_cast<unsigned char>(text_[pos_]))) {
        pos_ = text_.size();
        fail("EOF while parsing a string");
    }
    ++pos_;
    fail("invalid unicode code point");
}

static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string_view Reader::parse_string() {
    ++pos_;  // opening quote
    std::size_t start = pos_;
    while (true) {
        if (pos_ >= text_.size()) fail("EOF while parsing a string");
        auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return text_.substr(start, pos_ - 1 - start);
        }
        if (c == '\\') break;
        if (c < 0x20) {
            ++pos_;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (c >= 0x80)
            check_utf8();
        else
            ++pos_;
    }
    scratch_.assign(text_.data() + start, pos_ - start);
    while (true) {
        if (pos_ >= text_.size()) fail("EOF while parsing a string");
        auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return scratch_;
        }
        if (c < 0x20) {
            ++pos_;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (c >= 0x80) {
            std::size_t from = pos_;
            check_utf8();
            scratch_.append(text_.data() + from, pos_ - from);
            continue;
        }
        if (c != '\\') {
            scratch_.push_back(static_cast<char>(c));
            ++pos_;
            continue;
        }
        ++pos_;
        if (pos_ >= text_.size()) fail("EOF while parsing a string");
        char e = text_[pos_++];
        switch (e) {
            case '"': scratch_.push_back('"'); break;
            case '\\': scratch_.push_back('\\'); break;
            case '/': scratch_.push_back('/'); break;
            case 'b': scratch_.push_back('\b'); break;
            case 'f': scratch_.push_back('\f'); break;
            case 'n': scratch_.push_back('\n'); break;
            case 'r': scratch_.push_back('\r'); break;
            case 't': scratch_.push_back('\t'); break;
            case 'u': {
                std::uint32_t cp = hex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (text_.size() - pos_ < 2) {
                        pos_ = text_.size();
                        fail("unexpected end of hex escape");
                    }
                    if (text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                        pos_ += 1;
                        fail("unexpected end of hex escape");
                    }
                    pos_ += 2;
                    std::uint32_t low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(scratch_, cp);
                break;
            }
            default: fail("invalid escape");
        }
    }
}

bool Reader::next_element(bool& first) {
    int c = peek();
    if (c == ']') return false;
    if (c == ',' && !first) {
        ++pos_;
        c = peek();
    } else if (c == kEnd) {
        fail_peek("EOF while parsing a list");
    } else if (!first) {
        fail_peek("expected `,` or `]`");
    }
    first = false;
    if (c == ']') fail_peek("trailing comma");
    if (c == kEnd) fail_peek("EOF while parsing a value");
    return true;
}

std::optional<std::string_view> Reader::next_key(bool& first) {
    int c = peek();
    if (c == '}') return std::nullopt;
    if (c == ',' && !first) {
        ++pos_;
        c = peek();
    } else if (c == kEnd) {
        fail_peek("EOF while parsing an object");
    } else if (!first) {
        fail_peek("expected `,` or `}`");
    }
    first = false;
    if (c == '"') return parse_string();
    if (c == '}') fail_peek("trailing comma");
    if (c == kEnd) fail_peek("EOF while parsing a value");
    fail_peek("key must be a string");
}

void Reader::colon() {
    int c = peek();
    if (c == ':') {
        ++pos_;
        return;
    }
    if (c == kEnd) fail_peek("EOF while parsing an object");
    fail_peek("expected `:`");
}

void Reader::end_array() {
    int c = peek();
    if (c == ']') {
        ++pos_;
        leave();
        return;
    }
    if (c == ',') {
        ++pos_;
        if (peek() == ']') fail_peek("trailing comma");
        fail_peek("trailing characters");
    }
    if (c == kEnd) fail_peek("EOF while parsing a list");
    fail_peek("trailing characters");
}

void Reader::end_object() {
    int c = peek();
    if (c == '}') {
        ++pos_;
        leave();
        return;
    }
    if (c == ',') fail_peek("trailing comma");
    if (c == kEnd) fail_peek("EOF while parsing an object");
    fail_peek("trailing characters");
}

void Reader::skip_value() {
    switch (peek()) {
        case 'n':
            ++pos_;
            literal("ull");
            return;
        case 't':
            ++pos_;
            literal("rue");
            return;
        case 'f':
            ++pos_;
            literal("alse");
            return;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            bool is_float = false, overflow = false;
            std::uint64_t magnitude = 0;
            scan_number(is_float, overflow, magnitude);
            return;
        }
        case '"': parse_string(); return;
        case '[': {
            begin_array();
            bool first = true;
            while (next_element(first)) skip_value();
            end_array();
            return;
        }
        case '{': {
            begin_object();
            bool first = true;
            while (next_key(first)) {
                colon();
                skip_value();
            }
            end_object();
            return;
        }
        case kEnd: fail_peek("EOF while parsing a value");
        default: fail_peek("expected value");
    }
}

void Reader::finish() {
    if (peek() != kEnd) fail_peek("trailing characters");
}

}  // namespace jsonio
