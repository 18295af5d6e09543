#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "gamemode/mouse_event_handler_config.hpp"
#include "gamemode/network_protocol_config.hpp"
#include "jsonio/numbers.hpp"
#include "jsonio/reader.hpp"
#include "jsonio/writer.hpp"

namespace nvx {

namespace {

[[noreturn]] void refuse(const std::string& why) {
    throw std::runtime_error(why);
}

// Walks one JSON object, handing each member to `member`; a key twice is refused, and only
// whitespace may follow the object.
void readObject(std::string_view json, const std::function<void(std::string_view, jsonio::Reader&)>& member) {
    jsonio::Reader reader(json);
    try {
        if (reader.peek() != '{') reader.invalid_type("an object");
        reader.begin_object();
        std::set<std::string, std::less<>> seen;
        bool first = true;
        while (auto key = reader.next_key(first)) {
            std::string name(*key);
            if (!seen.insert(name).second) refuse("duplicate field `" + name + "`");
            reader.colon();
            member(name, reader);
        }
        reader.end_object();
        reader.finish();
    } catch (const jsonio::Fault& fault) {
        refuse(reader.error(fault).message);
    }
}

// A real literal: a fraction or an exponent; an integer literal such as 2 is not one.
double readReal(jsonio::Reader& reader, std::string_view name) {
    if (reader.peek() != '-' && (reader.peek() < '0' || reader.peek() > '9'))
        refuse("`" + std::string(name) + "` is not a real number");
    jsonio::Number number = reader.read_number("a real number");
    if (number.text.find_first_of(".eE") == std::string_view::npos)
        refuse("`" + std::string(name) + "` is an integer, not a real number");
    if (!std::isfinite(number.f)) refuse("`" + std::string(name) + "` is not finite");
    return number.f;
}

bool readBool(jsonio::Reader& reader, std::string_view name) {
    int c = reader.peek();
    if (c != 't' && c != 'f') refuse("`" + std::string(name) + "` is not a bool");
    return reader.read_bool();
}

}  // namespace

std::string realText(double value) {
    return jsonio::json_number(value);
}

MouseEventHandlerConfig MouseEventHandlerConfig::fromJson(std::string_view json) {
    std::optional<double> sensitivity;
    bool invert = false;
    readObject(json, [&](std::string_view key, jsonio::Reader& reader) {
        if (key == "sensitivity") {
            sensitivity = readReal(reader, key);
        } else if (key == "invert") {
            if (!reader.read_null_if_present()) invert = readBool(reader, key);
        } else {
            reader.skip_value();
        }
    });
    if (!sensitivity) refuse("missing field `sensitivity`");
    return {*sensitivity, invert};
}

std::string MouseEventHandlerConfig::toJson() const {
    if (!std::isfinite(sensitivity)) throw std::invalid_argument("The mouse sensitivity is not finite");
    jsonio::Writer writer;
    writer.begin_object();
    writer.key("sensitivity");
    writer.number(sensitivity);
    writer.key("invert");
    writer.boolean(invert);
    writer.end_object();
    return writer.take();
}

NetworkProtocolConfig NetworkProtocolConfig::fromJson(std::string_view json) {
    NetworkProtocolConfig config;
    std::set<std::string, std::less<>> found;
    bool* flags[] = {&config.enableYaw, &config.enablePitch, &config.enableRoll,
                     &config.invertYaw, &config.invertPitch, &config.invertRoll};
    static constexpr std::string_view kFlags[] = {"enableYaw", "enablePitch", "enableRoll",
                                                  "invertYaw", "invertPitch", "invertRoll"};
    readObject(json, [&](std::string_view key, jsonio::Reader& reader) {
        if (key == "host") {
            if (reader.peek() != '"') refuse("`host` is not a string");
            config.host = std::string(reader.read_string());
        } else if (key == "port") {
            jsonio::Number number = reader.peek() == '-' || (reader.peek() >= '0' && reader.peek() <= '9')
                                        ? reader.read_number("an integer")
                                        : (refuse("`port` is not an integer"), jsonio::Number{});
            if (number.text.find_first_of(".eE") != std::string_view::npos)
                refuse("`port` is not an integer");
            // A port outside 1..65535 cannot be sent to.
            if (number.kind != jsonio::Number::Kind::Unsigned || number.u < 1 || number.u > 65535)
                refuse("`port` " + std::string(number.text) + " is not between 1 and 65535");
            config.port = static_cast<std::int64_t>(number.u);
        } else if (key == "sensitivity") {
            config.sensitivity = readReal(reader, key);
        } else {
            bool known = false;
            for (std::size_t i = 0; i < std::size(kFlags); ++i)
                if (key == kFlags[i]) {
                    *flags[i] = readBool(reader, key);
                    known = true;
                }
            if (!known) {
                reader.skip_value();
                return;
            }
        }
        found.insert(std::string(key));
    });
    for (std::string_view key : {"host", "port", "enableYaw", "enablePitch", "enableRoll", "invertYaw",
                                 "invertPitch", "invertRoll", "sensitivity"})
        if (!found.contains(key)) refuse("missing field `" + std::string(key) + "`");
    return config;
}

std::string NetworkProtocolConfig::toJson() const {
    if (!std::isfinite(sensitivity)) throw std::invalid_argument("The stream's sensitivity is not finite");
    jsonio::Writer writer;
    writer.begin_object();
    writer.key("host");
    writer.string(host);
    writer.key("port");
    writer.integer(port);
    const std::pair<const char*, bool> flags[] = {{"enableYaw", enableYaw},     {"enablePitch", enablePitch},
                                                  {"enableRoll", enableRoll},   {"invertYaw", invertYaw},
                                                  {"invertPitch", invertPitch}, {"invertRoll", invertRoll}};
    for (const auto& [name, value] : flags) {
        writer.key(name);
        writer.boolean(value);
    }
    writer.key("sensitivity");
    writer.number(sensitivity);
    writer.end_object();
    return writer.take();
}

}  // namespace nvx
