#include "config_json.hpp"

#include "jsonio/reader.hpp"

namespace optra::config {

namespace {

double number_of(const jsonio::Number& n) {
    switch (n.kind) {
        case jsonio::Number::Kind::Unsigned:
            return static_cast<double>(n.u);
        case jsonio::Number::Kind::Signed:
            return static_cast<double>(n.i);
        case jsonio::Number::Kind::Float:
            break;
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
                std::string name(*key);
                r.colon();
                v.members.emplace_back(std::move(name), read(r));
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
        case 'n':
            r.read_unit();
            break;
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
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

std::optional<Value> parse(std::string_view text) {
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
