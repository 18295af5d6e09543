#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "jsonio/jsonio.hpp"

// A small model with every kind of description, shaped like the shared records.
namespace model {

enum class Rate : std::uint8_t { Slow, Fast, Faster };
inline constexpr std::array<std::string_view, 3> kRateNames = {"Slow", "Fast", "Faster"};
constexpr auto describe(jsonio::type_t<Rate>) {
    return jsonio::enumeration<Rate>("Rate", kRateNames);
}

enum class Side : std::uint8_t { Left, Right };
inline constexpr std::array<std::string_view, 2> kSideNames = {"Left", "Right"};
constexpr auto describe(jsonio::type_t<Side>) {
    return jsonio::enumeration<Side>("Side", kSideNames);
}

struct Shape {
    enum class Kind : std::uint8_t { Dot, Circle, Label, Size, Code };
    Kind kind = Kind::Dot;
    float radius = 0;
    bool filled = false;
    std::string label;
    float w = 0, h = 0;
    std::uint32_t code = 0;
};
inline constexpr std::array<std::string_view, 5> kShapeNames = {"Dot", "Circle", "Label", "Size", "Code"};
constexpr auto describe(jsonio::type_t<Shape>) {
    using K = Shape::Kind;
    return jsonio::tagged("Shape", &Shape::kind, kShapeNames,
                          jsonio::struct_variant(K::Circle, jsonio::field("radius", &Shape::radius),
                                                 jsonio::field("filled", &Shape::filled)),
                          jsonio::newtype(K::Label, &Shape::label),
                          jsonio::tuple_variant(K::Size, &Shape::w, &Shape::h),
                          jsonio::newtype<std::uint16_t>(K::Code, &Shape::code));
}
inline bool operator==(const Shape& a, const Shape& b) {
    return jsonio::equal(a, b);
}

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};
constexpr auto describe(jsonio::type_t<Vec2>) {
    return jsonio::tuple_struct("Vec2", &Vec2::x, &Vec2::y);
}

struct Item {
    std::uint32_t id = 0;
    std::string name;
    double scale = 0;
    Rate rate = Rate::Slow;
    Shape shape;
    std::optional<Vec2> at;
    std::vector<std::int32_t> list;
    std::unordered_map<Side, std::optional<Rate>> by_side;
    bool busy = false;  // memory only
    bool operator==(const Item&) const = default;
};
constexpr auto describe(jsonio::type_t<Item>) {
    return jsonio::record("Item", jsonio::field("id", &Item::id), jsonio::field("name", &Item::name),
                          jsonio::field("scale", &Item::scale), jsonio::field("rate", &Item::rate),
                          jsonio::field("shape", &Item::shape), jsonio::field("at", &Item::at),
                          jsonio::field("list", &Item::list), jsonio::field("by_side", &Item::by_side),
                          jsonio::memory_field("busy", &Item::busy));
}

}  // namespace model

namespace {

using model::Item;
using model::Shape;

Item sample() {
    Item it;
    it.id = 7;
    it.name = "n\"1";
    it.scale = 1.25;
    it.rate = model::Rate::Fast;
    it.shape.kind = Shape::Kind::Circle;
    it.shape.radius = 0.5f;
    it.shape.filled = true;
    it.at = model::Vec2{1, -2};
    it.list = {3, -4};
    it.by_side = {{model::Side::Left, std::nullopt}};
    it.busy = true;
    return it;
}

constexpr std::string_view kSampleJson =
    R"({"id":7,"name":"n\"1","scale":1.25,"rate":"Fast","shape":{"Circle":{"radius":0.5,"filled":true}},)"
    R"("at":[1.0,-2.0],"list":[3,-4],"by_side":{"Left":null}})";

std::string fault_of(std::string_view text) {
    auto r = jsonio::from_json<Item>(text);
    return r ? std::string("ok") : r.error().text();
}

TEST(Describe, WritesEveryPersistedFieldInOrder) {
    EXPECT_EQ(jsonio::to_json(sample()), kSampleJson);
    EXPECT_EQ(jsonio::to_json_pretty(sample()),
              "{\n"
              "  \"id\": 7,\n"
              "  \"name\": \"n\\\"1\",\n"
              "  \"scale\": 1.25,\n"
              "  \"rate\": \"Fast\",\n"
              "  \"shape\": {\n"
              "    \"Circle\": {\n"
              "      \"radius\": 0.5,\n"
              "      \"filled\": true\n"
              "    }\n"
              "  },\n"
              "  \"at\": [\n"
              "    1.0,\n"
              "    -2.0\n"
              "  ],\n"
              "  \"list\": [\n"
              "    3,\n"
              "    -4\n"
              "  ],\n"
              "  \"by_side\": {\n"
              "    \"Left\": null\n"
              "  }\n"
              "}");
    // The pretty form is the same document to an independent reader.
    EXPECT_EQ(nlohmann::json::parse(jsonio::to_json_pretty(sample())), nlohmann::json::parse(kSampleJson));
}

TEST(Describe, ReadsBackWhatItWrites) {
    Item expected = sample();
    expected.busy = false;  // never read
    auto compact = jsonio::from_json<Item>(jsonio::to_json(sample()));
    ASSERT_TRUE(compact) << compact.error().text();
    EXPECT_EQ(*compact, expected);
    auto pretty = jsonio::from_json<Item>(jsonio::to_json_pretty(sample()));
    ASSERT_TRUE(pretty);
    EXPECT_EQ(*pretty, expected);
}

TEST(Describe, TextForm) {
    EXPECT_EQ(jsonio::to_text(sample()),
              "Item { id: 7, name: \"n\\\"1\", scale: 1.25, rate: Fast, shape: Circle { radius: 0.5, filled: "
              "true }, "
              "at: Some(Vec2(1.0, -2.0)), list: [3, -4], by_side: {Left: None}, busy: true }");
    Shape s;
    s.kind = Shape::Kind::Label;
    s.label = "x";
    EXPECT_EQ(jsonio::to_text(s), "Label(\"x\")");
    s.kind = Shape::Kind::Size;
    s.w = 2;
    s.h = 3;
    EXPECT_EQ(jsonio::to_text(s), "Size(2.0, 3.0)");
    EXPECT_EQ(jsonio::to_json(s), R"({"Size":[2.0,3.0]})");
}

TEST(Describe, RecordReadingRules) {
    struct Case {
        std::string_view text;
        std::string_view fault;
    };
    const Case cases[] = {
        // keys in any order, unknown keys skipped whatever their value, optional fields absent
        {R"({"by_side":{},"list":[],"shape":"Dot","rate":"Slow","scale":2,"name":"","id":1,"zz":{"a":[1,{"b":null}]}})",
         "ok"},
        {R"({"id":1,"id":2})", "duplicate field `id` at line 1 column 12"},
        {R"({"at":null,"at":null})", "duplicate field `at` at line 1 column 15"},
        {R"({"name":"","by_side":{}})", "missing field `id` at line 1 column 24"},
        {R"({})", "missing field `id` at line 1 column 2"},
        {R"({"ID":1})", "missing field `id` at line 1 column 8"},
        {R"({"busy":true})", "missing field `id` at line 1 column 13"},
        {R"([1,"",1.0,"Slow","Dot",null,[],{}])", "ok"},
        {R"([1,"",1.0,"Slow","Dot",null,[]])",
         "invalid length 7, expected struct Item with 8 elements at line 1 column 31"},
        {R"([1,"",1.0,"Slow","Dot",null,[],{},5])", "trailing characters at line 1 column 35"},
        {R"("x")", "invalid type: string \"x\", expected struct Item at line 1 column 3"},
        {R"(5)", "invalid type: integer `5`, expected struct Item at line 1 column 1"},
        {R"({"id":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 8"},
        {R"({"scale":null})", "invalid type: null, expected f64 at line 1 column 13"},
        {R"({"name":1})", "invalid type: integer `1`, expected a string at line 1 column 9"},
        {R"({"list":null})", "invalid type: null, expected a sequence at line 1 column 12"},
        {R"({"at":[1]})", "invalid length 1, expected struct Vec2 with 2 elements at line 1 column 9"},
        {R"({"at":{}})", "invalid type: map, expected struct Vec2 at line 1 column 6"},
        {R"({"by_side":{"Up":null}})",
         "unknown variant `Up`, expected `Left` or `Right` at line 1 column 16"},
        {R"({"by_side":[]})", "invalid type: sequence, expected a map at line 1 column 11"},
    };
    for (const auto& c : cases) EXPECT_EQ(fault_of(c.text), c.fault) << c.text;
}

TEST(Describe, EnumAndVariantForms) {
    struct Case {
        std::string_view text;
        std::string_view fault;
    };
    const Case cases[] = {
        {R"({"rate":"Faster"})", "missing field `id` at line 1 column 17"},
        {R"({"rate":{"Fast":null}})", "missing field `id` at line 1 column 22"},
        {R"({"rate":"fast"})",
         "unknown variant `fast`, expected one of `Slow`, `Fast`, `Faster` at line 1 column 14"},
        {R"({"rate":{"Fast":1}})", "invalid type: integer `1`, expected unit at line 1 column 17"},
        {R"({"rate":{"Fast":null,"Slow":null}})", "expected value at line 1 column 20"},
        {R"({"rate":3})", "expected value at line 1 column 9"},
        {R"({"rate":{}})", "expected value at line 1 column 10"},
        {R"({"rate":{3:null}})",
         "invalid type: integer `3`, expected variant identifier at line 1 column 10"},
        {R"({"shape":"Circle"})", "invalid type: unit variant, expected struct variant at line 1 column 17"},
        {R"({"shape":"Label"})", "invalid type: unit variant, expected newtype variant at line 1 column 16"},
        {R"({"shape":"Size"})", "invalid type: unit variant, expected tuple variant at line 1 column 15"},
        {R"({"shape":{"Dot":null}})", "missing field `id` at line 1 column 22"},
        {R"({"shape":{"Circle":{"filled":true,"x":[],"radius":1}}})",
         "missing field `id` at line 1 column 54"},
        {R"({"shape":{"Circle":{"filled":true}}})", "missing field `radius` at line 1 column 34"},
        {R"({"shape":{"Circle":[1]}})",
         "invalid length 1, expected struct variant Shape::Circle with 2 elements at line 1 column 22"},
        {R"({"shape":{"Circle":1}})",
         "invalid type: integer `1`, expected struct variant Shape::Circle at line 1 column 20"},
        {R"({"shape":{"Circle":{"radius":1,"filled":true},"Dot":null}})",
         "expected value at line 1 column 45"},
        {R"({"shape":{"Size":[1]}})",
         "invalid length 1, expected tuple variant Shape::Size with 2 elements at line 1 column 20"},
        {R"({"shape":{"Code":65536}})", "invalid value: integer `65536`, expected u16 at line 1 column 22"},
        {R"({"shape":{"Square":null}})",
         "unknown variant `Square`, expected one of `Dot`, `Circle`, `Label`, `Size`, `Code` at line 1 "
         "column 18"},
        {R"({"shape":["Dot"]})", "expected value at line 1 column 10"},
    };
    for (const auto& c : cases) EXPECT_EQ(fault_of(c.text), c.fault) << c.text;
}

TEST(Describe, SumTypeEqualityComparesTheActivePayloadOnly) {
    Shape a, b;
    a.kind = b.kind = Shape::Kind::Size;
    a.w = b.w = 1;
    a.h = b.h = 2;
    a.label = "ignored";
    EXPECT_EQ(a, b);
    b.h = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(b, b);  // a NaN equals nothing
    a.kind = Shape::Kind::Dot;
    b.kind = Shape::Kind::Dot;
    EXPECT_EQ(a, b);
}

TEST(Describe, NonFiniteIsWrittenAsNullAndNotReadBack) {
    Item it = sample();
    it.scale = std::numeric_limits<double>::infinity();
    auto text = jsonio::to_json(it);
    EXPECT_NE(text.find("\"scale\":null"), std::string::npos);
    EXPECT_EQ(jsonio::from_json<Item>(text).error().message, "invalid type: null, expected f64");
}

}  // namespace
