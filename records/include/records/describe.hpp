#pragma once
// One description per record drives every form of it: jsonio reads it for the JSON form and the
// JSON text form, records/wire.hpp for the bytes on the bridge and the bridge's text form in the
// log. Each kind below is one of jsonio's with what the bridge needs beside it:
//
//   field(json_name, &T::m)               the same name on the bridge
//   field(json_name, bridge_name, &T::m)  the bridge's own name (scale_factor / scaleFactor)
//   field<W>(...)                         kept as the member's type, sent on the bridge as W
//   record(name, field(...)...)           bridge text "Name(a: 1, b: x)"
//   opaque_record(name, field(...)...)    the same bytes; its bridge text is "Instance of 'Name'"
//   tagged(name, &T::kind, names, bridge_names, alts...)
//                                         jsonio's kind with payloads (jsonio::newtype,
//                                         tuple_variant, struct_variant), its kinds named apart
//                                         on the bridge: the tag, then the kind's payload
//   jsonio::enumeration(name, names)      an i32 index on the bridge
//
// Two kinds exist on the bridge only, for the events the library streams to the app:
//   sum(name, &T::value, bridge_names)    a std::variant: its index as tag, then the payload
//   payload(field(...)...)                the fields of one alternative of a sum
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "jsonio/describe.hpp"

namespace records {

using jsonio::type;
using jsonio::type_t;

// Descriptions that carry the bridge's side; only these give a record its bridge text and hash.
struct BridgeDescription {};

template <class T, class M, class W>
struct Field : jsonio::Field<T, M> {
    using wire_type = W;
    std::string_view bridge_name;
};
template <class W = void, class T, class M>
constexpr auto field(std::string_view json_name, std::string_view bridge_name, M T::*member) {
    return Field<T, M, std::conditional_t<std::is_void_v<W>, M, W>>{{json_name, member, true}, bridge_name};
}
template <class W = void, class T, class M>
constexpr auto field(std::string_view name, M T::*member) {
    return field<W>(name, name, member);
}

template <class T, bool Opaque, class... Fs>
struct RecordDesc : jsonio::RecordDesc<T, Fs...>, BridgeDescription {
    static constexpr bool opaque = Opaque;
};
// The first field is named as ours so that jsonio's own record(), which argument-dependent lookup
// also finds, is never the better match.
template <class T, class M, class W, class... Fs>
constexpr auto record(std::string_view name, Field<T, M, W> f0, Fs... fs) {
    static_assert(jsonio::detail::covers_members<T, 1 + sizeof...(Fs)>(),
                  "the record's description leaves out a member, or names one it lacks");
    return RecordDesc<T, false, Field<T, M, W>, Fs...>{{name, {f0, fs...}}, {}};
}
template <class T, class M, class W, class... Fs>
constexpr auto opaque_record(std::string_view name, Field<T, M, W> f0, Fs... fs) {
    static_assert(jsonio::detail::covers_members<T, 1 + sizeof...(Fs)>(),
                  "the record's description leaves out a member, or names one it lacks");
    return RecordDesc<T, true, Field<T, M, W>, Fs...>{{name, {f0, fs...}}, {}};
}
template <class T, class M, class W, class... Fs>
constexpr auto payload(Field<T, M, W> f0, Fs... fs) {
    static_assert(jsonio::detail::covers_members<T, 1 + sizeof...(Fs)>(),
                  "the record's description leaves out a member, or names one it lacks");
    return RecordDesc<T, false, Field<T, M, W>, Fs...>{{{}, {f0, fs...}}, {}};
}

template <class T, class K, class... Alts>
struct TaggedDesc : jsonio::TaggedDesc<T, K, Alts...>, BridgeDescription {
    std::span<const std::string_view> bridge_names;
};
template <class T, class K, std::size_t N, class... Alts>
constexpr auto tagged(std::string_view name, K T::*kind, const std::array<std::string_view, N>& names,
                      const std::array<std::string_view, N>& bridge_names, Alts... alts) {
    return TaggedDesc<T, K, Alts...>{
        jsonio::tagged(name, kind, names, alts...), {}, std::span<const std::string_view>(bridge_names)};
}

template <class T, class V>
struct SumDesc : BridgeDescription {
    std::string_view name;
    V T::*value;
    std::span<const std::string_view> bridge_names;
};
template <class T, class V, std::size_t N>
constexpr auto sum(std::string_view name, V T::*value, const std::array<std::string_view, N>& bridge_names) {
    static_assert(N == std::variant_size_v<V>, "a name for every alternative");
    return SumDesc<T, V>{{}, name, value, std::span<const std::string_view>(bridge_names)};
}

template <class T>
concept Described = jsonio::Described<T>;
template <class T>
concept OnTheBridge = Described<T> && std::is_base_of_v<BridgeDescription, decltype(describe(type<T>))>;

}  // namespace records
