#pragma once
// The records on the bridge, read from their one description (records/describe.hpp): fields in
// declared order with no header; a kind or a sum as its tag, then its payload's fields. Unknown
// tags and enumeration indices fail a read. Beside the bytes, the bridge's text form as the log
// shows it ("ClientMessage.addDisplay(field0: 2560.0, field1: 1440.0)") and a hash that agrees
// with ==.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "records/bytes.hpp"
#include "records/describe.hpp"

namespace records {

// A number as the shortest text that reads back to the same double, whole numbers with ".0".
std::string number_text(double value);

// A type that no description fits specialises Custom<T> with write, read, text and hash.
template <class T>
struct Custom;
template <class T>
concept Customised = requires {
    sizeof(Custom<T>);
};

namespace codec {

using wire::DecodeError;
using wire::Reader;
using wire::Writer;

template <class T>
void write_value(Writer& w, const T& v);
template <class T>
void read_value(Reader& r, T& v);
template <class T>
void text_value(std::string& out, const T& v);
template <class T>
std::size_t hash_value(const T& v);

template <class T>
T read(Reader& r) {
    T v{};
    read_value(r, v);
    return v;
}

namespace detail {

template <class T>
inline constexpr bool dependent_false = false;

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

template <class Tuple, class F>
constexpr void for_each(const Tuple& t, F&& f) {
    std::apply([&](const auto&... e) { (f(e), ...); }, t);
}

inline void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// A field's type on the wire and its name there: a plain jsonio field's own.
template <class F>
struct Wire {
    using type = typename F::value_type;
    static std::string_view name(const F& f) { return f.name; }
};
template <class T, class M, class W>
struct Wire<Field<T, M, W>> {
    using type = W;
    static std::string_view name(const Field<T, M, W>& f) { return f.bridge_name; }
};

template <class T, class Fields>
void write_fields(Writer& w, const T& v, const Fields& fields) {
    for_each(fields, [&]<class F>(const F& f) {
        write_value(w, static_cast<const typename Wire<F>::type&>(v.*(f.member)));
    });
}
template <class T, class Fields>
void read_fields(Reader& r, T& v, const Fields& fields) {
    for_each(fields, [&]<class F>(const F& f) { v.*(f.member) = read<typename Wire<F>::type>(r); });
}
template <class T, class Fields>
void text_fields(std::string& out, const T& v, const Fields& fields) {
    bool first = true;
    for_each(fields, [&]<class F>(const F& f) {
        if (!first) out.append(", ");
        first = false;
        out.append(Wire<F>::name(f)).append(": ");
        text_value(out, v.*(f.member));
    });
}
template <class T, class Fields>
void hash_fields(std::size_t& seed, const T& v, const Fields& fields) {
    for_each(fields, [&](const auto& f) { combine(seed, hash_value(v.*(f.member))); });
}

template <class P>
struct member_of;
template <class T, class M>
struct member_of<M T::*> {
    using type = M;
};

template <class A>
struct widened_newtype : std::false_type {};
template <class K, class T, class M, class J>
struct widened_newtype<jsonio::Newtype<K, T, M, J>> : std::bool_constant<!std::is_same_v<M, J>> {};

// A kind's payload: a newtype's one member, a tuple variant's members, a struct variant's fields,
// as f(member, name, type on the wire); positional members are named field0, field1, ...
inline constexpr std::string_view kPositionalNames[] = {"field0", "field1", "field2", "field3"};
template <class Alt, class F>
void each_member(const Alt& alt, F&& f) {
    if constexpr (requires { alt.fields; }) {
        for_each(alt.fields, [&]<class Fd>(const Fd& field) {
            f(field.member, Wire<Fd>::name(field), std::type_identity<typename Wire<Fd>::type>{});
        });
    } else if constexpr (requires { alt.members; }) {
        static_assert(std::tuple_size_v<decltype(alt.members)> <= std::size(kPositionalNames),
                      "a name for each");
        std::size_t i = 0;
        for_each(alt.members, [&]<class P>(P member) {
            f(member, kPositionalNames[i++], std::type_identity<typename member_of<P>::type>{});
        });
    } else {
        static_assert(!widened_newtype<Alt>::value,
                      "a newtype kept in another type than its JSON form has no bridge width");
        f(alt.member, kPositionalNames[0],
          std::type_identity<typename member_of<decltype(alt.member)>::type>{});
    }
}

// Calls f(alternative) on a fresh alternative number `index` of the variant.
template <class Variant, class F>
void emplace_at(Variant& v, std::size_t index, F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((index == I ? (f(v.template emplace<I>()), 0) : 0), ...);
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});
}

}  // namespace detail

// ---- records ------------------------------------------------------------------------------

template <class T, bool O, class... Fs>
void write_as(Writer& w, const T& v, const RecordDesc<T, O, Fs...>& d) {
    detail::write_fields(w, v, d.fields);
}
template <class T, bool O, class... Fs>
void read_as(Reader& r, T& v, const RecordDesc<T, O, Fs...>& d) {
    detail::read_fields(r, v, d.fields);
}
template <class T, bool O, class... Fs>
void text_as(std::string& out, const T& v, const RecordDesc<T, O, Fs...>& d) {
    if constexpr (O) {
        out.append("Instance of '").append(d.name).append("'");
    } else {
        out.append(d.name).append("(");
        detail::text_fields(out, v, d.fields);
        out.append(")");
    }
}
template <class T, bool O, class... Fs>
std::size_t hash_as(const T& v, const RecordDesc<T, O, Fs...>& d) {
    std::size_t seed = 0;
    detail::hash_fields(seed, v, d.fields);
    return seed;
}

// ---- enumerations: an i32 index -----------------------------------------------------------

template <class E>
void write_as(Writer& w, const E& v, const jsonio::EnumDesc<E>&) {
    w.index(static_cast<std::int32_t>(v));
}
template <class E>
void read_as(Reader& r, E& v, const jsonio::EnumDesc<E>& d) {
    v = static_cast<E>(r.enumeration(static_cast<std::int32_t>(d.names.size())));
}
template <class E>
std::size_t hash_as(const E& v, const jsonio::EnumDesc<E>&) {
    return std::hash<std::int32_t>{}(static_cast<std::int32_t>(v));
}

// ---- a kind and its payload ---------------------------------------------------------------

template <class T, class K, class... Alts>
void write_as(Writer& w, const T& v, const TaggedDesc<T, K, Alts...>& d) {
    const K kind = v.*(d.kind);
    w.index(static_cast<std::int32_t>(kind));
    jsonio::with_payload(d.alts, kind, [&](const auto& alt) {
        detail::each_member(alt, [&]<class W>(auto member, std::string_view, std::type_identity<W>) {
            write_value(w, static_cast<const W&>(v.*member));
        });
    });
}
template <class T, class K, class... Alts>
void read_as(Reader& r, T& v, const TaggedDesc<T, K, Alts...>& d) {
    const auto tag = r.i32();
    if (tag < 0 || static_cast<std::size_t>(tag) >= d.names.size()) throw DecodeError::unknown_tag();
    v = T{};
    v.*(d.kind) = static_cast<K>(tag);
    jsonio::with_payload(d.alts, v.*(d.kind), [&](const auto& alt) {
        detail::each_member(alt, [&]<class W>(auto member, std::string_view, std::type_identity<W>) {
            v.*member = read<W>(r);
        });
    });
}
template <class T, class K, class... Alts>
void text_as(std::string& out, const T& v, const TaggedDesc<T, K, Alts...>& d) {
    const K kind = v.*(d.kind);
    out.append(d.name).append(".").append(d.bridge_names[static_cast<std::size_t>(kind)]).append("(");
    jsonio::with_payload(d.alts, kind, [&](const auto& alt) {
        bool first = true;
        detail::each_member(alt, [&]<class W>(auto member, std::string_view name, std::type_identity<W>) {
            if (!first) out.append(", ");
            first = false;
            out.append(name).append(": ");
            text_value(out, v.*member);
        });
    });
    out.append(")");
}
template <class T, class K, class... Alts>
std::size_t hash_as(const T& v, const TaggedDesc<T, K, Alts...>& d) {
    const K kind = v.*(d.kind);
    auto seed = static_cast<std::size_t>(kind);
    jsonio::with_payload(d.alts, kind, [&](const auto& alt) {
        detail::each_member(alt, [&]<class W>(auto member, std::string_view, std::type_identity<W>) {
            detail::combine(seed, hash_value(v.*member));
        });
    });
    return seed;
}

// ---- sums over a std::variant -------------------------------------------------------------

// An alternative's fields, or nothing when it is an empty marker.
template <class A>
constexpr auto alternative_fields() {
    if constexpr (Described<A>)
        return describe(type<A>).fields;
    else
        return std::tuple<>{};
}

template <class T, class V>
void write_as(Writer& w, const T& v, const SumDesc<T, V>& d) {
    const V& value = v.*(d.value);
    w.index(static_cast<std::int32_t>(value.index()));
    std::visit([&]<class A>(const A& a) { detail::write_fields(w, a, alternative_fields<A>()); }, value);
}
template <class T, class V>
void read_as(Reader& r, T& v, const SumDesc<T, V>& d) {
    const auto tag = r.i32();
    if (tag < 0 || static_cast<std::size_t>(tag) >= std::variant_size_v<V>) throw DecodeError::unknown_tag();
    detail::emplace_at(v.*(d.value), static_cast<std::size_t>(tag),
                       [&]<class A>(A& a) { detail::read_fields(r, a, alternative_fields<A>()); });
}
template <class T, class V>
void text_as(std::string& out, const T& v, const SumDesc<T, V>& d) {
    const V& value = v.*(d.value);
    out.append(d.name).append(".").append(d.bridge_names[value.index()]).append("(");
    std::visit([&]<class A>(const A& a) { detail::text_fields(out, a, alternative_fields<A>()); }, value);
    out.append(")");
}
template <class T, class V>
std::size_t hash_as(const T& v, const SumDesc<T, V>& d) {
    const V& value = v.*(d.value);
    std::size_t seed = value.index();
    std::visit([&]<class A>(const A& a) { detail::hash_fields(seed, a, alternative_fields<A>()); }, value);
    return seed;
}

// ---- values -------------------------------------------------------------------------------

template <class T>
void write_value(Writer& w, const T& v) {
    if constexpr (Customised<T>)
        Custom<T>::write(w, v);
    else if constexpr (Described<T>)
        write_as(w, v, describe(type<T>));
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
    else if constexpr (detail::is_optional<T>::value)
        w.option(v, [&](const auto& e) { write_value(w, e); });
    else if constexpr (detail::is_vector<T>::value)
        w.list(v, [&](const auto& e) { write_value(w, e); });
    else if constexpr (detail::is_pair<T>::value) {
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
        read_as(r, v, describe(type<T>));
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
    else if constexpr (detail::is_optional<T>::value)
        v = r.option([&] { return read<typename T::value_type>(r); });
    else if constexpr (detail::is_vector<T>::value)
        v = r.list([&] { return read<typename T::value_type>(r); });
    else if constexpr (detail::is_pair<T>::value) {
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
        text_as(out, v, describe(type<T>));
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
std::size_t hash_value(const T& v) {
    if constexpr (Customised<T>)
        return Custom<T>::hash(v);
    else if constexpr (Described<T>)
        return hash_as(v, describe(type<T>));
    else if constexpr (detail::is_optional<T>::value)
        return v ? hash_value(*v) : 0;
    else if constexpr (detail::is_vector<T>::value) {
        std::size_t seed = 0;
        for (const auto& e : v) detail::combine(seed, hash_value(e));
        return seed;
    } else if constexpr (detail::is_pair<T>::value) {
        std::size_t seed = hash_value(v.first);
        detail::combine(seed, hash_value(v.second));
        return seed;
    } else
        return std::hash<T>{}(v);
}

template <class T>
requires Described<T> || Customised<T>
void write(Writer& w, const T& value) {
    write_value(w, value);
}

}  // namespace codec

// The bridge's text form of a record, as the log shows it.
template <OnTheBridge T>
std::string bridge_text(const T& value) {
    std::string out;
    codec::text_value(out, value);
    return out;
}

}  // namespace records

template <records::OnTheBridge T>
struct std::hash<T> {
    std::size_t operator()(const T& value) const { return records::codec::hash_value(value); }
};
