#include "jsonio/writer.hpp"

#include <charconv>

#include "jsonio/error.hpp"
#include "jsonio/numbers.hpp"
#include "jsonio/utf8.hpp"

namespace jsonio {

std::string Error::text() const {
    std::string s = message;
    s.append(" at line ");
    s.append(std::to_string(line));
    s.append(" column ");
    s.append(std::to_string(column));
    return s;
}

void Writer::newline_indent() {
    out_.push_back('\n');
    out_.append(has_member_.size() * 2, ' ');
}

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_member_.empty()) return;
    if (has_member_.back()) out_.push_back(',');
    has_member_.back() = true;
    if (pretty_) newline_indent();
}

void Writer::key(std::string_view name) {
    if (!has_member_.empty()) {
        if (has_member_.back()) out_.push_back(',');
        has_member_.back() = true;
        if (pretty_) newline_indent();
    }
    append_string(name);
    out_.append(pretty_ ? ": " : ":");
    after_key_ = true;
}

void Writer::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    has_member_.push_back(false);
}

void Writer::close(char bracket) {
    bool had = has_member_.back();
    has_member_.pop_back();
    if (pretty_ && had) newline_indent();
    out_.push_back(bracket);
}

void Writer::null() {
    before_value();
    out_.append("null");
}

void Writer::boolean(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
}

void Writer::integer(std::int64_t value) {
    before_value();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

void Writer::unsigned_integer(std::uint64_t value) {
    before_value();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

void Writer::number(float value) {
    before_value();
    append_json(out_, value);
}

void Writer::number(double value) {
    before_value();
    append_json(out_, value);
}

void Writer::string(std::string_view value) {
    before_value();
    append_string(value);
}

void Writer::append_string(std::string_view value) {
    if (auto bad = utf8_error(value)) {
        if (!fault_) fault_ = *bad + " in a string";
        append_json_string(out_, valid_utf8(value));
        return;
    }
    append_json_string(out_, value);
}

void append_json_string(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;  // start of the pending run of bytes copied as they are
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(value.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case 0x08: out.append("\\b"); break;
            case 0x09: out.append("\\t"); break;
            case 0x0A: out.append("\\n"); break;
            case 0x0C: out.append("\\f"); break;
            case 0x0D: out.append("\\r"); break;
            default:
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    out.append(value.data() + run, value.size() - run);
    out.push_back('"');
}

}  // namespace jsonio
