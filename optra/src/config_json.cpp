#include "config_json.hpp"

#include "jsonio/reader.hpp"

namespace optra::config {

namespace {

double number_of(const jsonio::Number& n) {
    switch (n.kind) {
        case jsonio::Number::Kind::Unsigned: return static_cast<double>(n.u);
        case jsonio::Number::Kind::Signed: return static_cast<double>(n.i);
        case jsonio::Number::Kind::Float: break;
    }
    // "-0" has no fraction or exponent: the integer zero.
    if (n.f == 0 && n.text.find_first_of(".eE") == std::string_view::npos) return 0.0;
    return n.f;
}

// Recursion is bounded by the reader's depth limit.
Value read(jsonio::Reader& r) {
    Value v;
    bool first = true;
    switch (r.peek()) {
        case '{':
            v.kind = Value::Kind::Object;
            r.begin_object();
            while (auto key = r.next_key(first)) {
                v.keys.emplace_back(*key);
                r.colon();
                v.values.push_back(read(r));
            }
            r.end_object();
            break;
        case '[':
            v.kind = Value::Kind::Array;
            r.begin_array();
            while (r.next_element(first)) v.items.push_back(read(r));
            r.end_array();
            break;
        case '"':
            v.kind = Value::Kind::String;
            r.read_string();
            break;
        case 't':
        case 'f':
            v.kind = Value::Kind::Boolean;
            r.read_bool();
            break;
        case 'n': r.read_unit(); break;
        default:
            // Anything else that is not a number is refused here.
            v.kind = Value::Kind::Number;
            v.number = number_of(r.read_number("a value"));
            break;
    }
    return v;
}

}  // namespace

const Value* Value::find(std::string_view key) const {
    for (std::size_t i = keys.size(); i-- > 0;)
        if (keys[i] == key) return &values[i];
    return nullptr;
}

std::optional<Value> parse(std::string_view text) {
    // A NUL byte ends the text, as it always did here; inside a string it was never allowed.
    text = text.substr(0, text.find('\0'));
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    jsonio::Reader r(text);
    try {
        Value value = read(r);
        r.finish();
        return value;
    } catch (const jsonio::Fault&) {
        return std::nullopt;
    }
}

}  // namespace optra::config
