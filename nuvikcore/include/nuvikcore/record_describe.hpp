#pragma once
// One description per record of the bridge drives its bytes, its text form as the log shows it,
// its equality and its hash; the companion library converts to the renderer's own records from
// it too, field by field in the same order. A type is described by a `describe` function found
// by argument-dependent lookup:
//
//   constexpr auto describe(type_t<ImmersiveAsset>) {
//       return record("ImmersiveAsset", field("name", &ImmersiveAsset::name),
//                     field("path", &ImmersiveAsset::path));
//   }
//
// Kinds of description:
//   record(name, field(...)...)        the fields in order, no header; text "Name(a: 1, b: x)"
//   opaque_record(name, field(...)...) the same bytes; its text is "Instance of 'Name'"
//   payload(field(...)...)             the fields of one alternative of a sum type
//   enumeration<E>(count)              an i32 index; a read outside 0..count-1 is out of range
//   tagged(name, &T::kind, names, newtype(kind, field(...)))
//                                      a kind as its tag, then the payload of the one kind that
//                                      carries one; text "Name.kind()" or "Name.kind(field0: x)"
//   sum(name, &T::value, names)        a std::variant: its index as tag, then the alternative's
//                                      payload (none for an undescribed, empty alternative);
//                                      text "Name.alternative(fields)"
// field<W>(name, &T::m) keeps the member's type in memory and writes it as W (a double that
// travels as f32). Unknown tags fail a read. A type that fits none of these specialises Custom<T>
// with write, read, text, equal and hash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "nuvikcore/wire.hpp"

namespace nuvikcore::records {

using wire::DecodeError;
using wire::Reader;
using wire::Writer;

template <class T>
struct type_t {
    using type = T;
};
template <class T>
inline constexpr type_t<T> type{};

// A number as the shortest text that reads back to the same double, whole numbers with ".0".
std::string number_text(double value);

// ---- descriptions -------------------------------------------------------------------------

template <class T, class M, class W>
struct Field {
    using owner = T;
    std::string_view name;
    M T::*member;
};
template <class W = void, class T, class M>
constexpr auto field(std::string_view name, M T::*member) {
    return Field<T, M, std::conditional_t<std::is_void_v<W>, M, W>>{name, member};
}

// An opaque record's text is its placeholder only.
template <class T, bool Opaque, class... Fs>
struct RecordDesc {
    std::string_view name;
    std::tuple<Fs...> fields;
};
template <class F0, class... Fs>
constexpr auto record(std::string_view name, F0 f0, Fs... fs) {
    return RecordDesc<typename F0::owner, false, F0, Fs...>{name, {f0, fs...}};
}
template <class F0, class... Fs>
constexpr auto opaque_record(std::string_view name, F0 f0, Fs... fs) {
    return RecordDesc<typename F0::owner, true, F0, Fs...>{name, {f0, fs...}};
}
template <class F0, class... Fs>
constexpr auto payload(F0 f0, Fs... fs) {
    return RecordDesc<typename F0::owner, false, F0, Fs...>{{}, {f0, fs...}};
}

template <class E>
struct EnumDesc {
    std::int32_t count;
};
template <class E>
constexpr EnumDesc<E> enumeration(std::int32_t count) {
    return {count};
}

template <class K, class F>
struct Newtype {
    K kind;
    F field;
};
template <class K, class F>
constexpr Newtype<K, F> newtype(K kind, F field) {
    return {kind, field};
}

template <class T, class K, class F>
struct TaggedDesc {
    std::string_view name;
    K T::*kind;
    std::span<const std::string_view> names;
    Newtype<K, F> carried;
};
template <class T, class K, std::size_t N, class F>
constexpr auto tagged(std::string_view name, K T::*kind, const std::array<std::string_view, N>& names,
                      Newtype<K, F> carried) {
    return TaggedDesc<T, K, F>{name, kind, std::span<const std::string_view>(names), carried};
}

template <class T, class V>
struct SumDesc {
    std::string_view name;
    V T::*value;
    std::span<const std::string_view> names;
};
template <class T, class V, std::size_t N>
constexpr auto sum(std::string_view name, V T::*value, const std::array<std::string_view, N>& names) {
    static_assert(N == std::variant_size_v<V>, "a name for every alternative");
    return SumDesc<T, V>{name, value, std::span<const std::string_view>(names)};
}

template <class T>
concept Described = requires { describe(type<T>); };

template <class T>
struct Custom;
template <class T>
concept Customised = requires { sizeof(Custom<T>); };

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};

namespace detail {

template <class T>
inline constexpr bool dependent_false = false;

template <class Tuple, class F>
constexpr void for_each(const Tuple& t, F&& f) {
    std::apply([&](const auto&... e) { (f(e), ...); }, t);
}

// Calls f(alternative) on a fresh alternative number `index` of the variant.
template <class Variant, class F>
void emplace_at(Variant& v, std::size_t index, F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((index == I ? (f(v.template emplace<I>()), 0) : 0), ...);
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

inline void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

}  // namespace detail

// ---- values -------------------------------------------------------------------------------

template <class T>
void write_value(Writer& w, const T& v);
template <class T>
void read_value(Reader& r, T& v);
template <class T>
void text_value(std::string& out, const T& v);
template <class T>
bool equal_value(const T& a, const T& b);
template <class T>
std::size_t hash_of(const T& v);

template <class T>
T read(Reader& r) {
    T v{};
    read_value(r, v);
    return v;
}

// ---- records and payloads -----------------------------------------------------------------

template <class T, bool O, class... Fs>
void write_desc(Writer& w, const T& v, const RecordDesc<T, O, Fs...>& d) {
    detail::for_each(d.fields, [&]<class M, class W>(const Field<T, M, W>& f) {
        write_value(w, static_cast<const W&>(v.*(f.member)));
    });
}
template <class T, bool O, class... Fs>
void read_desc(Reader& r, T& v, const RecordDesc<T, O, Fs...>& d) {
    detail::for_each(d.fields,
                     [&]<class M, class W>(const Field<T, M, W>& f) { v.*(f.member) = read<W>(r); });
}
template <class T, bool O, class... Fs>
void text_fields(std::string& out, const T& v, const RecordDesc<T, O, Fs...>& d) {
    bool first = true;
    detail::for_each(d.fields, [&](const auto& f) {
        if (!first) out.append(", ");
        first = false;
        out.append(f.name);
        out.append(": ");
        text_value(out, v.*(f.member));
    });
}
template <class T, bool O, class... Fs>
void text_desc(std::string& out, const T& v, const RecordDesc<T, O, Fs...>& d) {
    if constexpr (O) {
        out.append("Instance of '").append(d.name).append("'");
    } else {
        out.append(d.name).append("(");
        text_fields(out, v, d);
        out.append(")");
    }
}
template <class T, bool O, class... Fs>
bool equal_desc(const T& a, const T& b, const RecordDesc<T, O, Fs...>& d) {
    bool eq = true;
    detail::for_each(d.fields, [&](const auto& f) { eq = eq && equal_value(a.*(f.member), b.*(f.member)); });
    return eq;
}
template <class T, bool O, class... Fs>
void hash_fields(std::size_t& seed, const T& v, const RecordDesc<T, O, Fs...>& d) {
    detail::for_each(d.fields, [&](const auto& f) { detail::combine(seed, hash_of(v.*(f.member))); });
}
template <class T, bool O, class... Fs>
std::size_t hash_desc(const T& v, const RecordDesc<T, O, Fs...>& d) {
    std::size_t seed = 0;
    hash_fields(seed, v, d);
    return seed;
}

// An alternative of a sum type: its payload's fields, or nothing when it is an empty marker.
template <class A>
void write_alternative(Writer& w, const A& a) {
    if constexpr (Described<A>)
        write_desc(w, a, describe(type<A>));
    else
        static_assert(std::is_empty_v<A>, "an alternative with fields has a payload description");
}
template <class A>
void read_alternative(Reader& r, A& a) {
    if constexpr (Described<A>) read_desc(r, a, describe(type<A>));
}
template <class A>
void text_alternative(std::string& out, const A& a) {
    if constexpr (Described<A>) text_fields(out, a, describe(type<A>));
}
template <class A>
bool equal_alternative(const A& a, const A& b) {
    if constexpr (Described<A>)
        return equal_desc(a, b, describe(type<A>));
    else
        return true;
}
template <class A>
void hash_alternative(std::size_t& seed, const A& a) {
    if constexpr (Described<A>) hash_fields(seed, a, describe(type<A>));
}

// ---- enumerations -------------------------------------------------------------------------

template <class E>
void write_desc(Writer& w, const E& v, const EnumDesc<E>&) {
    w.index(static_cast<std::int32_t>(v));
}
template <class E>
void read_desc(Reader& r, E& v, const EnumDesc<E>& d) {
    v = static_cast<E>(r.enumeration(d.count));
}
template <class E>
bool equal_desc(const E& a, const E& b, const EnumDesc<E>&) {
    return a == b;
}
template <class E>
std::size_t hash_desc(const E& v, const EnumDesc<E>&) {
    return std::hash<std::int32_t>{}(static_cast<std::int32_t>(v));
}

// ---- a kind with one carrying kind --------------------------------------------------------

template <class T, class K, class F>
void write_desc(Writer& w, const T& v, const TaggedDesc<T, K, F>& d) {
    w.index(static_cast<std::int32_t>(v.*(d.kind)));
    if (v.*(d.kind) == d.carried.kind) write_value(w, v.*(d.carried.field.member));
}
template <class T, class K, class F>
void read_desc(Reader& r, T& v, const TaggedDesc<T, K, F>& d) {
    auto tag = r.i32();
    if (tag < 0 || static_cast<std::size_t>(tag) >= d.names.size()) throw DecodeError::unknown_tag();
    v = T{};
    v.*(d.kind) = static_cast<K>(tag);
    if (v.*(d.kind) == d.carried.kind) read_value(r, v.*(d.carried.field.member));
}
template <class T, class K, class F>
void text_desc(std::string& out, const T& v, const TaggedDesc<T, K, F>& d) {
    out.append(d.name).append(".").append(d.names[static_cast<std::size_t>(v.*(d.kind))]).append("(");
    if (v.*(d.kind) == d.carried.kind) {
        out.append(d.carried.field.name).append(": ");
        text_value(out, v.*(d.carried.field.member));
    }
    out.append(")");
}
template <class T, class K, class F>
bool equal_desc(const T& a, const T& b, const TaggedDesc<T, K, F>& d) {
    if (a.*(d.kind) != b.*(d.kind)) return false;
    return a.*(d.kind) != d.carried.kind ||
           equal_value(a.*(d.carried.field.member), b.*(d.carried.field.member));
}
template <class T, class K, class F>
std::size_t hash_desc(const T& v, const TaggedDesc<T, K, F>& d) {
    auto seed = static_cast<std::size_t>(v.*(d.kind));
    if (v.*(d.kind) == d.carried.kind) detail::combine(seed, hash_of(v.*(d.carried.field.member)));
    return seed;
}

// ---- sum types ----------------------------------------------------------------------------

template <class T, class V>
void write_desc(Writer& w, const T& v, const SumDesc<T, V>& d) {
    const V& value = v.*(d.value);
    w.index(static_cast<std::int32_t>(value.index()));
    std::visit([&](const auto& a) { write_alternative(w, a); }, value);
}
template <class T, class V>
void read_desc(Reader& r, T& v, const SumDesc<T, V>& d) {
    auto tag = r.i32();
    if (tag < 0 || static_cast<std::size_t>(tag) >= std::variant_size_v<V>) throw DecodeError::unknown_tag();
    detail::emplace_at(v.*(d.value), static_cast<std::size_t>(tag), [&](auto& a) { read_alternative(r, a); });
}
template <class T, class V>
void text_desc(std::string& out, const T& v, const SumDesc<T, V>& d) {
    const V& value = v.*(d.value);
    out.append(d.name).append(".").append(d.names[value.index()]).append("(");
    std::visit([&](const auto& a) { text_alternative(out, a); }, value);
    out.append(")");
}
template <class T, class V>
bool equal_desc(const T& a, const T& b, const SumDesc<T, V>& d) {
    const V& x = a.*(d.value);
    const V& y = b.*(d.value);
    if (x.index() != y.index()) return false;
    return std::visit(
        [&](const auto& xa) { return equal_alternative(xa, std::get<std::decay_t<decltype(xa)>>(y)); }, x);
}
template <class T, class V>
std::size_t hash_desc(const T& v, const SumDesc<T, V>& d) {
    const V& value = v.*(d.value);
    std::size_t seed = value.index();
    std::visit([&](const auto& a) { hash_alternative(seed, a); }, value);
    return seed;
}

// ---- dispatch -----------------------------------------------------------------------------

template <class T>
void write_value(Writer& w, const T& v) {
    if constexpr (Customised<T>)
        Custom<T>::write(w, v);
    else if constexpr (Described<T>)
        write_desc(w, v, describe(type<T>));
    else if constexpr (std::is_same_v<T, bool>)
        w.boolean(v);
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        w.u8(v);
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        w.u16(v);
    else if constexpr (std::is_same_v<T, std::int32_t>)
        w.i32(v);
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        w.u32(v);
    else if constexpr (std::is_same_v<T, float>)
        w.f32(v);
    else if constexpr (std::is_same_v<T, double>)
        w.f64(v);
    else if constexpr (std::is_same_v<T, std::string>)
        w.string(v);
    else if constexpr (is_optional<T>::value)
        w.option(v, [&](const auto& e) { write_value(w, e); });
    else if constexpr (is_vector<T>::value)
        w.list(v, [&](const auto& e) { write_value(w, e); });
    else if constexpr (is_pair<T>::value) {
        write_value(w, v.first);
        write_value(w, v.second);
    } else
        static_assert(detail::dependent_false<T>, "no byte form for this type");
}

template <class T>
void read_value(Reader& r, T& v) {
    if constexpr (Customised<T>)
        Custom<T>::read(r, v);
    else if constexpr (Described<T>)
        read_desc(r, v, describe(type<T>));
    else if constexpr (std::is_same_v<T, bool>)
        v = r.boolean();
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        v = r.u8();
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        v = r.u16();
    else if constexpr (std::is_same_v<T, std::int32_t>)
        v = r.i32();
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        v = r.u32();
    else if constexpr (std::is_same_v<T, float>)
        v = r.f32();
    else if constexpr (std::is_same_v<T, double>)
        v = r.f64();
    else if constexpr (std::is_same_v<T, std::string>)
        v = r.string();
    else if constexpr (is_optional<T>::value)
        v = r.option([&] { return read<typename T::value_type>(r); });
    else if constexpr (is_vector<T>::value)
        v = r.list([&] { return read<typename T::value_type>(r); });
    else if constexpr (is_pair<T>::value) {
        read_value(r, v.first);
        read_value(r, v.second);
    } else
        static_assert(detail::dependent_false<T>, "no byte form for this type");
}

template <class T>
void text_value(std::string& out, const T& v) {
    if constexpr (Customised<T>)
        Custom<T>::text(out, v);
    else if constexpr (Described<T>)
        text_desc(out, v, describe(type<T>));
    else if constexpr (std::is_same_v<T, bool>)
        out.append(v ? "true" : "false");
    else if constexpr (std::is_floating_point_v<T>)
        out.append(number_text(v));
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        out.append(std::to_string(static_cast<long long>(v)));
    else if constexpr (std::is_integral_v<T>)
        out.append(std::to_string(static_cast<unsigned long long>(v)));
    else if constexpr (std::is_same_v<T, std::string>)
        out.append(v);
    else
        static_assert(detail::dependent_false<T>, "no text form for this type");
}

template <class T>
bool equal_value(const T& a, const T& b) {
    if constexpr (Customised<T>)
        return Custom<T>::equal(a, b);
    else if constexpr (Described<T>)
        return equal_desc(a, b, describe(type<T>));
    else if constexpr (is_optional<T>::value)
        return a.has_value() == b.has_value() && (!a || equal_value(*a, *b));
    else if constexpr (is_vector<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!equal_value(a[i], b[i])) return false;
        return true;
    } else if constexpr (is_pair<T>::value)
        return equal_value(a.first, b.first) && equal_value(a.second, b.second);
    else
        return a == b;
}

template <class T>
std::size_t hash_of(const T& v) {
    if constexpr (Customised<T>)
        return Custom<T>::hash(v);
    else if constexpr (Described<T>)
        return hash_desc(v, describe(type<T>));
    else if constexpr (is_optional<T>::value)
        return v ? hash_of(*v) : 0;
    else if constexpr (is_vector<T>::value) {
        std::size_t seed = 0;
        for (const auto& e : v) detail::combine(seed, hash_of(e));
        return seed;
    } else if constexpr (is_pair<T>::value) {
        std::size_t seed = hash_of(v.first);
        detail::combine(seed, hash_of(v.second));
        return seed;
    } else
        return std::hash<T>{}(v);
}

}  // namespace nuvikcore::records
