#pragma once
// Streaming JSON writer, compact or pretty (two spaces a level, one member or element a line,
// empty containers as "{}" / "[]", no final line feed). It never writes invalid UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jsonio {

enum class Style : std::uint8_t { Compact, Pretty };

class Writer {
  public:
    explicit Writer(Style style = Style::Compact) : pretty_(style == Style::Pretty) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    // The key of the next object member; the member's value follows.
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    void number(float value);   // 32-bit rules
    void number(double value);  // 64-bit rules
    void string(std::string_view value);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

    // The first key or string that was not valid UTF-8, as "invalid utf-8 sequence of 1 bytes from
    // index 3 in a string". That string went into the text with U+FFFD in place of its bad bytes;
    // a caller that must not keep an altered text refuses it on this fault.
    const std::optional<std::string>& fault() const { return fault_; }

  private:
    void open(char bracket);
    void close(char bracket);
    void before_value();
    void newline_indent();
    void append_string(std::string_view value);

    std::string out_;
    std::optional<std::string> fault_;
    std::vector<bool> has_member_;  // one per open container
    bool pretty_;
    bool after_key_ = false;
};

// Appends `value` as a JSON string literal with the escapes of the records' writer.
void append_json_string(std::string& out, std::string_view value);

}  // namespace jsonio
