#pragma once
// Pull reader over one JSON text. Every fault is thrown as a `Fault` holding its words and the
// byte offset where reading stopped; `from_json` (jsonio.hpp) turns it into an `Error` with
// line and column. The words and places follow serde_json, whose texts the records mirror.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "jsonio/error.hpp"

namespace jsonio {

struct Fault {
    std::string message;
    std::size_t offset;
};

// A parsed JSON number, classified as serde_json does: non-negative integers that fit u64,
// negative ones that fit i64, everything else (fraction, exponent, overflow, "-0") a double.
struct Number {
    enum class Kind : std::uint8_t { Unsigned, Signed, Float };
    Kind kind = Kind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    std::string_view text;
};

class Reader {
  public:
    static constexpr int kEnd = -1;
    static constexpr int kDepthLimit = 128;  // nesting of this many levels is refused

    explicit Reader(std::string_view text) : text_(text) {}

    // Next byte after whitespace, or kEnd; consumes only the whitespace.
    int peek() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
            ++pos_;
        }
        return kEnd;
    }
    void advance() { ++pos_; }
    std::size_t offset() const { return pos_; }

    // Faults at the current offset, or including the byte that was peeked.
    [[noreturn]] void fail(std::string message) const;
    [[noreturn]] void fail_peek(std::string message) const;
    // "invalid type: <what is here>, expected <expected>"; consumes a scalar to describe it.
    [[noreturn]] void invalid_type(std::string_view expected);
    // "EOF while parsing a value" at the end, else the invalid-type fault.
    [[noreturn]] void unexpected_value(std::string_view expected);

    // Scalars. `expected` names what the caller wanted, for the invalid-type fault.
    bool read_bool();
    void read_unit();  // null where a payload-free variant stands in object form
    // The decoded string; the view lasts until the next read.
    std::string_view read_string(std::string_view expected = "a string");
    Number read_number(std::string_view expected);
    std::uint64_t read_unsigned(std::uint64_t max, std::string_view type_name);
    std::int64_t read_signed(std::int64_t min, std::int64_t max, std::string_view type_name);
    float read_f32();
    double read_f64();
    // Consumes a null and answers true, or answers false and consumes nothing.
    bool read_null_if_present();

    // Containers. `begin_*` consume the bracket after checking the depth.
    void begin_array() {
        enter();
        ++pos_;
    }
    void begin_object() {
        enter();
        ++pos_;
    }
    // True when another element follows; `first` starts true for each array.
    bool next_element(bool& first);
    // The next decoded key, or nothing when the object ends here; `first` starts true.
    std::optional<std::string_view> next_key(bool& first);
    void colon();
    void end_array();
    void end_object();
    // Consumes the ']' that `next_element` found, for a fault raised after the array.
    void close_short_array() {
        ++pos_;
        leave();
    }

    // Reads and drops any well-formed value.
    void skip_value();
    // Only whitespace may follow the value.
    void finish();

    Error error(const Fault& fault) const;

  private:
    void enter() {
        if (--remaining_depth_ == 0) fail_peek("recursion limit exceeded");
    }
    void leave() { ++remaining_depth_; }
    void literal(std::string_view rest);
    std::string_view parse_string();
    void scan_number(bool& is_float, bool& overflow, std::uint64_t& magnitude);
    Number parse_number();
    void skip_string();
    void check_utf8();
    std::uint32_t hex4();

    std::string_view text_;
    std::size_t pos_ = 0;
    int remaining_depth_ = kDepthLimit;
    std::string scratch_;
};

}  // namespace jsonio
