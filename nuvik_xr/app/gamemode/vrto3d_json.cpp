#include "gamemode/vrto3d_json.hpp"

#include <cmath>
#include <limits>

#include "jsonio/numbers.hpp"
#include "jsonio/reader.hpp"
#include "jsonio/writer.hpp"

namespace nvx::vrjson {

const Value* Object::find(std::string_view key) const {
    for (const auto& member : members_)
        if (member.first == key) return &member.second;
    return nullptr;
}

Value* Object::find(std::string_view key) {
    for (auto& member : members_)
        if (member.first == key) return &member.second;
    return nullptr;
}

void Object::set(std::string key, Value value) {
    if (Value* existing = find(key))
        *existing = std::move(value);
    else
        members_.emplace_back(std::move(key), std::move(value));
}

bool Object::operator==(const Object& other) const {
    return members_ == other.members_;
}

std::string_view typeName(Type type) {
    switch (type) {
        case Type::Null: return "null";
        case Type::Bool: return "a boolean";
        case Type::Integer: return "an integer";
        case Type::Real: return "a real number";
        case Type::Text: return "a string";
        case Type::List: return "an array";
        case Type::Map: return "an object";
    }
    return "a value";
}

namespace {

Value readValue(jsonio::Reader& r) {
    const int c = r.peek();
    switch (c) {
        case 'n': r.read_null_if_present(); return nullptr;
        case 't':
        case 'f': return r.read_bool();
        case '"': return std::string(r.read_string());
        case '[': {
            r.begin_array();
            Array items;
            bool first = true;
            while (r.next_element(first)) items.push_back(readValue(r));
            r.end_array();
            return items;
        }
        case '{': {
            r.begin_object();
            Object object;
            bool first = true;
            while (auto key = r.next_key(first)) {
                std::string name(*key);
                r.colon();
                // A repeated key keeps its first place and its last value, as most readers do.
                object.set(std::move(name), readValue(r));
            }
            r.end_object();
            return object;
        }
        default: {
            if (c != '-' && (c < '0' || c > '9')) {
                r.skip_value();  // raises the reader's own fault for what stands here
                return nullptr;
            }
            jsonio::Number n = r.read_number("a value");
            switch (n.kind) {
                case jsonio::Number::Kind::Signed: return n.i;
                case jsonio::Number::Kind::Unsigned:
                    if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                        return static_cast<std::int64_t>(n.u);
                    return static_cast<double>(n.u);
                case jsonio::Number::Kind::Float: return n.f;
            }
            return nullptr;
        }
    }
}

void indent(std::string& out, int level) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(level) * 4, ' ');
}

void write(std::string& out, const Value& value, int level) {
    switch (value.type()) {
        case Type::Null: out.append("null"); return;
        case Type::Bool: out.append(std::get<bool>(value.data) ? "true" : "false"); return;
        case Type::Integer: out.append(std::to_string(std::get<std::int64_t>(value.data))); return;
        case Type::Real: {
            double v = std::get<double>(value.data);
            if (!std::isfinite(v)) throw NonFiniteError("A number that is not finite cannot be written");
            jsonio::append_json(out, v);
            return;
        }
        case Type::Text: jsonio::append_json_string(out, std::get<std::string>(value.data)); return;
        case Type::List: {
            const auto& items = std::get<Array>(value.data);
            if (items.empty()) {
                out.append("[]");
                return;
            }
            out.push_back('[');
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) out.push_back(',');
                indent(out, level + 1);
                write(out, items[i], level + 1);
            }
            indent(out, level);
            out.push_back(']');
            return;
        }
        case Type::Map: {
            const auto& members = std::get<Object>(value.data).members();
            if (members.empty()) {
                out.append("{}");
                return;
            }
            out.push_back('{');
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (i) out.push_back(',');
                indent(out, level + 1);
                jsonio::append_json_string(out, members[i].first);
                out.append(": ");
                write(out, members[i].second, level + 1);
            }
            indent(out, level);
            out.push_back('}');
            return;
        }
    }
}

}  // namespace

Value parse(std::string_view text) {
    // Windows editors like to start a UTF-8 file with a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    jsonio::Reader reader(text);
    try {
        Value value = readValue(reader);
        reader.finish();
        return value;
    } catch (const jsonio::Fault& fault) {
        throw ParseError(reader.error(fault).text());
    }
}

std::string writePretty(const Value& value) {
    std::string out;
    write(out, value, 0);
    return out;
}

}  // namespace nvx::vrjson
