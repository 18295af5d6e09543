// Descriptions that disagree with their types, one per NV_BROKEN value; each must stop the build
// with its guard's message. Without NV_BROKEN the sound forms must build.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "records/describe.hpp"

namespace sample {

enum class Colour : std::uint8_t { Red, Green, Blue };
#if NV_BROKEN == 1  // an enumerator without a name
enum class Shade : std::uint8_t { Light, Dark, Deep };
#else
enum class Shade : std::uint8_t { Light, Dark };
#endif
#if NV_BROKEN == 2  // a name without an enumerator
inline constexpr std::array<std::string_view, 3> kShadeNames = {"Light", "Dark", "Deep"};
#elif NV_BROKEN == 3  // a name twice
inline constexpr std::array<std::string_view, 2> kShadeNames = {"Light", "Light"};
#else
inline constexpr std::array<std::string_view, 2> kShadeNames = {"Light", "Dark"};
#endif
constexpr auto describe(jsonio::type_t<Shade>) {
    return jsonio::enumeration<Shade>("Shade", kShadeNames);
}

struct Pen {
    Shade shade = Shade::Light;
    std::string label;
    float width = 1.0f;
};
constexpr auto describe(jsonio::type_t<Pen>) {
#if NV_BROKEN == 4  // a member left out
    return jsonio::record("Pen", jsonio::field("shade", &Pen::shade), jsonio::field("label", &Pen::label));
#elif NV_BROKEN == 5  // a field name twice
    return jsonio::record("Pen", jsonio::field("shade", &Pen::shade), jsonio::field("label", &Pen::label),
                          jsonio::field("label", &Pen::width));
#else
    return jsonio::record("Pen", jsonio::field("shade", &Pen::shade), jsonio::field("label", &Pen::label),
                          jsonio::memory_field("width", &Pen::width));
#endif
}

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
constexpr auto describe(jsonio::type_t<Size>) {
#if NV_BROKEN == 6  // a tuple struct that leaves out a member
    return jsonio::tuple_struct("Size", &Size::width);
#else
    return jsonio::tuple_struct("Size", &Size::width, &Size::height);
#endif
}

struct Brush {
    enum class Kind : std::uint8_t { Round, Flat, Named };
    Kind kind = Kind::Round;
    std::string name;  // only for Named
};
#if NV_BROKEN == 7  // a kind without a name
inline constexpr std::array<std::string_view, 2> kBrushNames = {"Round", "Flat"};
inline constexpr std::array<std::string_view, 2> kBrushBridgeNames = {"round", "flat"};
#else
inline constexpr std::array<std::string_view, 3> kBrushNames = {"Round", "Flat", "Named"};
inline constexpr std::array<std::string_view, 3> kBrushBridgeNames = {"round", "flat", "named"};
#endif
constexpr auto describe(jsonio::type_t<Brush>) {
    return records::tagged("Brush", &Brush::kind, kBrushNames, kBrushBridgeNames,
                           jsonio::newtype(Brush::Kind::Named, &Brush::name));
}

struct Stroke {
    Colour colour = Colour::Red;
    std::uint32_t length = 0;
    bool closed = false;
};
constexpr auto describe(jsonio::type_t<Stroke>) {
#if NV_BROKEN == 8  // a bridge record that leaves out a member
    return records::record("Stroke", records::field("colour", &Stroke::colour),
                           records::field("length", &Stroke::length));
#else
    return records::record("Stroke", records::field("colour", &Stroke::colour),
                           records::field("length", &Stroke::length),
                           records::field("closed", &Stroke::closed));
#endif
}

}  // namespace sample

// The codecs are where a description's names are read.
std::string written() {
    std::string out;
    jsonio::text_value(out, sample::Pen{});
    jsonio::text_value(out, sample::Size{});
    jsonio::text_value(out, sample::Brush{});
    return out;
}
