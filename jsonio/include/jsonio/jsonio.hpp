#pragma once
// JSON of the shared records: writing (compact and pretty), reading with positioned fault
// texts, and the diagnostic text form, all driven by one description per type
// (see describe.hpp).
//
//   std::string s = jsonio::to_json(value);           // compact, no whitespace
//   auto c = jsonio::to_json_checked(value);          // or the fault of a string that is not UTF-8
//   std::string p = jsonio::to_json_pretty(value);    // two-space pretty form, no final line feed
//   jsonio::Result<T> r = jsonio::from_json<T>(text); // value, or Error{message, line, column}
//   std::string t = jsonio::to_text(value);           // "Type { field: value, ... }"
#include <string>
#include <string_view>

#include "jsonio/describe.hpp"
#include "jsonio/error.hpp"
#include "jsonio/reader.hpp"
#include "jsonio/writer.hpp"

namespace jsonio {

// A string that is not valid UTF-8 is written with U+FFFD in place of its bad bytes (see
// to_json_checked): the text is always valid UTF-8, so no reader refuses it whole.
template <class T>
std::string to_json(const T& value, Style style = Style::Compact) {
    Writer w(style);
    write_value(w, value);
    return w.take();
}

// For texts that are kept: a value with a string that is not valid UTF-8 is refused with the
// writer's fault instead of being written altered.
template <class T>
tl::expected<std::string, std::string> to_json_checked(const T& value, Style style = Style::Compact) {
    Writer w(style);
    write_value(w, value);
    if (w.fault()) return tl::make_unexpected(*w.fault());
    return w.take();
}

template <class T>
std::string to_json_pretty(const T& value) {
    return to_json(value, Style::Pretty);
}

// Reads one whole text: only whitespace may follow the value.
template <class T>
Result<T> from_json(std::string_view text) {
    Reader r(text);
    try {
        T value{};
        read_value(r, value);
        r.finish();
        return value;
    } catch (const Fault& fault) {
        return tl::make_unexpected(r.error(fault));
    }
}

template <class T>
std::string to_text(const T& value) {
    std::string out;
    text_value(out, value);
    return out;
}

}  // namespace jsonio
