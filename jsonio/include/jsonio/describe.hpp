#pragma once
// One description per type drives its JSON writing, its JSON reading, its diagnostic text form
// and (for sum types) its equality. A type is described by a `describe` function found by
// argument-dependent lookup, e.g. in the type's own namespace:
//
//   constexpr auto describe(jsonio::type_t<Properties>) {
//       return jsonio::record("Properties", jsonio::field("enabled", &Properties::enabled),
//                             jsonio::field("fps", &Properties::fps));
//   }
//
// Kinds of description:
//   record(name, field(...)...)           an object of named fields, also read from an array of
//                                         the values; memory_field(...) is shown in the text form
//                                         only (never written, never read)
//   enumeration(name, names)              an enum class numbered 0..N-1, written as its name
//   tagged(name, &T::kind, names, alts...) a kind enum plus payload members: variants listed in
//                                         `alts` carry newtype(...), tuple_variant(...) or
//                                         struct_variant(...) payloads, all others carry nothing
//   tuple_struct(name, &T::a, &T::b...)   an array of exactly the members, text "Name(a, b)"
//
// Plain members use the built-in codecs: bool, integers, float (32-bit rules), double, std::string,
// std::optional (null or absent), std::vector, std::array, std::pair, and maps keyed by text or
// by an enumeration (std::map, std::unordered_map).
//
// A type that fits none of these (a math library's vector, say) gets a specialisation of
// jsonio::Codec<T> with write(Writer&, const T&), read(Reader&, T&) and text(std::string&, const T&).
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jsonio/numbers.hpp"
#include "jsonio/reader.hpp"
#include "jsonio/text.hpp"
#include "jsonio/writer.hpp"

namespace jsonio {

template <class T>
struct type_t {
    using type = T;
};
template <class T>
inline constexpr type_t<T> type{};

// ---- guards: a description that disagrees with its type stops the build ---------------------

namespace detail {

// Whether V names an enumerator: the compilers print a value that names none as a cast,
// "(ns::E)3", where they print "ns::E::Name" for one that does (GCC and Clang alike).
template <auto V>
constexpr bool names_an_enumerator() {
    const std::string_view signature = __PRETTY_FUNCTION__;
    const std::size_t at = signature.rfind("V = ");
    return at != std::string_view::npos && signature[at + 4] != '(';
}

// Whether E's enumerators are exactly 0..N-1, so that N names cover them one to one.
template <class E, std::size_t N>
constexpr bool has_enumerators() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return (names_an_enumerator<static_cast<E>(I)>() && ...) && !names_an_enumerator<static_cast<E>(N)>();
    }
    (std::make_index_sequence<N>{});
}

// Stand-ins for one member each, never evaluated: the first fits any member, the second any
// member of class type whose own constructors make the first ambiguous (a vector of glm).
struct AnyMember {
    template <class M>
    operator M() const noexcept;
};
struct AnyClassMember {
    template <class M>
    requires std::is_class_v<M>
    operator M() const noexcept;
};

// How many members the aggregate T has: the longest brace list that initialises it, one
// braced stand-in per member (so no member takes more than one).
template <class T, class... Members>
constexpr std::size_t member_count() {
    if constexpr (requires { T{{Members{}}..., {AnyMember{}}}; })
        return member_count<T, Members..., AnyMember>();
    else if constexpr (requires { T{{Members{}}..., {AnyClassMember{}}}; })
        return member_count<T, Members..., AnyClassMember>();
    else
        return sizeof...(Members);
}

// A description of T with N members covers every member of T (a type that is no aggregate
// cannot be counted, and passes).
template <class T, std::size_t N>
constexpr bool covers_members() {
    if constexpr (std::is_aggregate_v<T>)
        return member_count<T>() == N;
    else
        return true;
}

constexpr bool names_are_unique(std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j)
            if (names[i] == names[j]) return false;
    return true;
}

template <class... Fs>
constexpr bool field_names_are_unique(const std::tuple<Fs...>& fields) {
    return std::apply(
        [](const auto&... f) {
            const std::array<std::string_view, sizeof...(Fs)> names = {f.name...};
            return names_are_unique(names);
        },
        fields);
}

}  // namespace detail

// ---- descriptions -------------------------------------------------------------------------

template <class T, class M>
struct Field {
    using owner = T;
    using value_type = M;
    std::string_view name;
    M T::*member;
    bool persisted = true;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member) {
    return {name, member, true};
}
// Kept in memory only: shown in the text form, never written, skipped when read.
template <class T, class M>
constexpr Field<T, M> memory_field(std::string_view name, M T::*member) {
    return {name, member, false};
}

template <class T, class... Fs>
struct RecordDesc {
    std::string_view name;
    std::tuple<Fs...> fields;
};
template <class F0, class... Fs>
constexpr auto record(std::string_view name, F0 f0, Fs... fs) {
    static_assert(detail::covers_members<typename F0::owner, 1 + sizeof...(Fs)>(),
                  "the record's description leaves out a member, or names one it lacks");
    return RecordDesc<typename F0::owner, F0, Fs...>{name, {f0, fs...}};
}

template <class E>
struct EnumDesc {
    std::string_view name;
    std::span<const std::string_view> names;
};
template <class E, std::size_t N>
constexpr EnumDesc<E> enumeration(std::string_view name, const std::array<std::string_view, N>& names) {
    static_assert(detail::has_enumerators<E, N>(), "the names must cover the enumerators 0..N-1 one to one");
    return {name, std::span<const std::string_view>(names)};
}

// A payload of one member; `J` is the member's JSON type when it differs (a u16 kept in a u32).
template <class K, class T, class M, class J>
struct Newtype {
    K kind;
    M T::*member;
};
template <class J = void, class K, class T, class M>
constexpr auto newtype(K kind, M T::*member) {
    using Json = std::conditional_t<std::is_void_v<J>, M, J>;
    return Newtype<K, T, M, Json>{kind, member};
}

template <class K, class T, class... Ms>
struct TupleVariant {
    K kind;
    std::tuple<Ms T::*...> members;
};
template <class K, class T, class... Ms>
constexpr auto tuple_variant(K kind, Ms T::*... members) {
    return TupleVariant<K, T, Ms...>{kind, {members...}};
}

template <class K, class... Fs>
struct StructVariant {
    K kind;
    std::tuple<Fs...> fields;
};
template <class K, class... Fs>
constexpr auto struct_variant(K kind, Fs... fields) {
    return StructVariant<K, Fs...>{kind, {fields...}};
}

template <class T, class K, class... Alts>
struct TaggedDesc {
    std::string_view name;
    K T::*kind;
    std::span<const std::string_view> names;
    std::tuple<Alts...> alts;
};
template <class T, class K, std::size_t N, class... Alts>
constexpr auto tagged(std::string_view name, K T::*kind, const std::array<std::string_view, N>& names,
                      Alts... alts) {
    static_assert(detail::has_enumerators<K, N>(), "the names must cover the kinds 0..N-1 one to one");
    return TaggedDesc<T, K, Alts...>{name, kind, std::span<const std::string_view>(names), {alts...}};
}

template <class T, class... Ms>
struct TupleStructDesc {
    std::string_view name;
    std::tuple<Ms T::*...> members;
};
template <class T, class... Ms>
constexpr auto tuple_struct(std::string_view name, Ms T::*... members) {
    static_assert(detail::covers_members<T, sizeof...(Ms)>(),
                  "the tuple struct's description leaves out a member");
    return TupleStructDesc<T, Ms...>{name, {members...}};
}

template <class T>
concept Described = requires {
    describe(type<T>);
};

// ---- codecs -------------------------------------------------------------------------------
// Codec<T> has write(Writer&, const T&), read(Reader&, T&) and text(std::string&, const T&).

template <class T, class = void>
struct Codec;

template <class T>
void write_value(Writer& w, const T& v) {
    Codec<T>::write(w, v);
}
template <class T>
void read_value(Reader& r, T& v) {
    Codec<T>::read(r, v);
}
template <class T>
void text_value(std::string& out, const T& v) {
    Codec<T>::text(out, v);
}

template <>
struct Codec<bool> {
    static void write(Writer& w, bool v) { w.boolean(v); }
    static void read(Reader& r, bool& v) { v = r.read_bool(); }
    static void text(std::string& out, bool v) { out.append(v ? "true" : "false"); }
};

namespace detail {

// A variant written as an object holds its one member only: the object must close here.
inline void end_variant_object(Reader& r) {
    int e = r.peek();
    if (e == '}') {
        r.end_object();
        return;
    }
    if (e == Reader::kEnd) r.fail("EOF while parsing an object");
    r.fail("expected value");
}

template <class I>
constexpr std::string_view int_name() {
    constexpr auto bits = std::numeric_limits<I>::digits + (std::is_signed_v<I> ? 1 : 0);
    if constexpr (std::is_signed_v<I>) {
        if constexpr (bits == 8)
            return "i8";
        else if constexpr (bits == 16)
            return "i16";
        else if constexpr (bits == 32)
            return "i32";
        else
            return "i64";
    } else {
        if constexpr (bits == 8)
            return "u8";
        else if constexpr (bits == 16)
            return "u16";
        else if constexpr (bits == 32)
            return "u32";
        else
            return "u64";
    }
}
}  // namespace detail

template <class I>
struct Codec<
    I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>> {
    static void write(Writer& w, I v) {
        if constexpr (std::is_signed_v<I>)
            w.integer(v);
        else
            w.unsigned_integer(v);
    }
    static void read(Reader& r, I& v) {
        if constexpr (std::is_signed_v<I>)
            v = static_cast<I>(r.read_signed(std::numeric_limits<I>::min(), std::numeric_limits<I>::max(),
                                             detail::int_name<I>()));
        else
            v = static_cast<I>(r.read_unsigned(std::numeric_limits<I>::max(), detail::int_name<I>()));
    }
    static void text(std::string& out, I v) {
        if constexpr (std::is_signed_v<I>)
            out.append(std::to_string(static_cast<long long>(v)));
        else
            out.append(std::to_string(static_cast<unsigned long long>(v)));
    }
};

template <>
struct Codec<float> {
    static void write(Writer& w, float v) { w.number(v); }
    static void read(Reader& r, float& v) { v = r.read_f32(); }
    static void text(std::string& out, float v) { append_text(out, v); }
};

template <>
struct Codec<double> {
    static void write(Writer& w, double v) { w.number(v); }
    static void read(Reader& r, double& v) { v = r.read_f64(); }
    static void text(std::string& out, double v) { append_text(out, v); }
};

template <>
struct Codec<std::string> {
    static void write(Writer& w, const std::string& v) { w.string(v); }
    static void read(Reader& r, std::string& v) { v = r.read_string(); }
    static void text(std::string& out, const std::string& v) { append_text_string(out, v); }
};

template <class T>
struct Codec<std::optional<T>> {
    static void write(Writer& w, const std::optional<T>& v) {
        if (v)
            write_value(w, *v);
        else
            w.null();
    }
    static void read(Reader& r, std::optional<T>& v) {
        if (r.read_null_if_present()) {
            v.reset();
            return;
        }
        read_value(r, v.emplace());
    }
    static void text(std::string& out, const std::optional<T>& v) {
        if (!v) {
            out.append("None");
            return;
        }
        out.append("Some(");
        text_value(out, *v);
        out.push_back(')');
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static void write(Writer& w, const std::vector<T>& v) {
        w.begin_array();
        for (const auto& e : v) write_value(w, e);
        w.end_array();
    }
    static void read(Reader& r, std::vector<T>& v) {
        v.clear();
        if (r.peek() != '[') r.unexpected_value("a sequence");
        r.begin_array();
        bool first = true;
        while (r.next_element(first)) read_value(r, v.emplace_back());
        r.end_array();
    }
    static void text(std::string& out, const std::vector<T>& v) {
        out.push_back('[');
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out.append(", ");
            text_value(out, v[i]);
        }
        out.push_back(']');
    }
};

namespace detail {
// Reads exactly N array elements through `read_at(i)`; `expecting` names the whole value.
template <class ReadAt>
void read_fixed_array(Reader& r, std::size_t n, std::string_view type_expect, std::string_view len_expect,
                      ReadAt&& read_at) {
    if (r.peek() != '[') r.unexpected_value(type_expect);
    r.begin_array();
    bool first = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (!r.next_element(first)) {
            r.close_short_array();
            r.fail("invalid length " + std::to_string(i) + ", expected " + std::string(len_expect));
        }
        read_at(i);
    }
    r.end_array();
}

inline std::string tuple_expect(std::size_t n) {
    return "a tuple of size " + std::to_string(n);
}
}  // namespace detail

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static void write(Writer& w, const std::array<T, N>& v) {
        w.begin_array();
        for (const auto& e : v) write_value(w, e);
        w.end_array();
    }
    static void read(Reader& r, std::array<T, N>& v) {
        auto expect = detail::tuple_expect(N);
        detail::read_fixed_array(r, N, expect, expect, [&](std::size_t i) { read_value(r, v[i]); });
    }
    static void text(std::string& out, const std::array<T, N>& v) {
        out.push_back('[');
        for (std::size_t i = 0; i < N; ++i) {
            if (i) out.append(", ");
            text_value(out, v[i]);
        }
        out.push_back(']');
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static void write(Writer& w, const std::pair<A, B>& v) {
        w.begin_array();
        write_value(w, v.first);
        write_value(w, v.second);
        w.end_array();
    }
    static void read(Reader& r, std::pair<A, B>& v) {
        auto expect = detail::tuple_expect(2);
        detail::read_fixed_array(r, 2, expect, expect, [&](std::size_t i) {
            if (i == 0)
                read_value(r, v.first);
            else
                read_value(r, v.second);
        });
    }
    static void text(std::string& out, const std::pair<A, B>& v) {
        out.push_back('(');
        text_value(out, v.first);
        out.append(", ");
        text_value(out, v.second);
        out.push_back(')');
    }
};

// ---- maps ---------------------------------------------------------------------------------

namespace detail {
template <class K>
struct MapKey;

template <>
struct MapKey<std::string> {
    static std::string_view name(const std::string& k) { return k; }
    static std::string from(Reader&, std::string_view key) { return std::string(key); }
    static void text(std::string& out, const std::string& k) { append_text_string(out, k); }
};
}  // namespace detail

template <class M>
concept MapLike = requires(M m, typename M::key_type k, typename M::mapped_type v) {
    m.insert_or_assign(k, v);
    typename detail::MapKey<typename M::key_type>;
    sizeof(detail::MapKey<typename M::key_type>);
};

template <class M>
struct Codec<M, std::enable_if_t<MapLike<M>>> {
    using K = typename M::key_type;
    using V = typename M::mapped_type;
    static void write(Writer& w, const M& m) {
        w.begin_object();
        for (const auto& [k, v] : m) {
            w.key(detail::MapKey<K>::name(k));
            write_value(w, v);
        }
        w.end_object();
    }
    static void read(Reader& r, M& m) {
        m.clear();
        if (r.peek() != '{') r.unexpected_value("a map");
        r.begin_object();
        bool first = true;
        while (auto key = r.next_key(first)) {
            K k = detail::MapKey<K>::from(r, *key);
            r.colon();
            V v{};
            read_value(r, v);
            m.insert_or_assign(std::move(k), std::move(v));  // a repeated key: the later wins
        }
        r.end_object();
    }
    static void text(std::string& out, const M& m) {
        out.push_back('{');
        bool first = true;
        for (const auto& [k, v] : m) {
            if (!first) out.append(", ");
            first = false;
            detail::MapKey<K>::text(out, k);
            out.append(": ");
            text_value(out, v);
        }
        out.push_back('}');
    }
};

// ---- described types ----------------------------------------------------------------------

namespace detail {

// "expected `A`", "expected `A` or `B`", "expected one of `A`, `B`, `C`".
std::string one_of(std::span<const std::string_view> names);
[[noreturn]] void unknown_variant(Reader& r, std::string_view found, std::span<const std::string_view> names);
std::size_t find_name(std::span<const std::string_view> names, std::string_view name);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class Tuple, class F>
constexpr void for_each(const Tuple& t, F&& f) {
    std::apply([&](const auto&... e) { (f(e), ...); }, t);
}

// Calls f(std::get<i>(t)) for the runtime index i.
template <class Tuple, class F>
void at_index(const Tuple& t, std::size_t i, F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((i == I ? (f(std::get<I>(t)), 0) : 0), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class... Fs>
constexpr std::size_t persisted_count(const std::tuple<Fs...>& fields) {
    std::size_t n = 0;
    for_each(fields, [&](const auto& f) { n += f.persisted ? 1 : 0; });
    return n;
}

template <class T, class... Fs>
void write_fields(Writer& w, const T& v, const std::tuple<Fs...>& fields) {
    w.begin_object();
    for_each(fields, [&](const auto& f) {
        if (!f.persisted) return;
        w.key(f.name);
        write_value(w, v.*(f.member));
    });
    w.end_object();
}

template <class T, class... Fs>
void text_fields(std::string& out, std::string_view name, const T& v, const std::tuple<Fs...>& fields) {
    out.append(name);
    if constexpr (sizeof...(Fs) == 0) return;
    out.append(" { ");
    bool first = true;
    for_each(fields, [&](const auto& f) {
        if (!first) out.append(", ");
        first = false;
        out.append(f.name);
        out.append(": ");
        text_value(out, v.*(f.member));
    });
    out.append(" }");
}

// A record from an object (keys in any order, unknown keys skipped, repeats and absences
// refused) or from an array of its persisted values in order.
template <class T, class... Fs>
void read_fields(Reader& r, T& v, const std::tuple<Fs...>& fields, std::string_view expecting) {
    constexpr std::size_t N = sizeof...(Fs);
    int c = r.peek();
    if (c == '{') {
        r.begin_object();
        std::array<bool, N> seen{};
        bool first = true;
        while (auto key = r.next_key(first)) {
            std::size_t index = N;
            std::size_t i = 0;
            for_each(fields, [&](const auto& f) {
                if (index == N && f.persisted && f.name == *key) index = i;
                ++i;
            });
            if (index == N) {
                r.colon();
                r.skip_value();
                continue;
            }
            at_index(fields, index, [&](const auto& f) {
                if (seen[index]) r.fail("duplicate field `" + std::string(f.name) + "`");
                seen[index] = true;
                r.colon();
                read_value(r, v.*(f.member));
            });
        }
        r.end_object();
        std::size_t i = 0;
        for_each(fields, [&](const auto& f) {
            using M = typename std::decay_t<decltype(f)>::value_type;
            if (f.persisted && !seen[i] && !is_optional<M>::value)
                r.fail("missing field `" + std::string(f.name) + "`");
            ++i;
        });
        return;
    }
    if (c == '[') {
        const std::size_t expected = persisted_count(fields);
        r.begin_array();
        bool first = true;
        std::size_t got = 0;
        for_each(fields, [&](const auto& f) {
            if (!f.persisted) return;
            if (!r.next_element(first)) {
                r.close_short_array();
                r.fail("invalid length " + std::to_string(got) + ", expected " + std::string(expecting) +
                       " with " + std::to_string(expected) + (expected == 1 ? " element" : " elements"));
            }
            read_value(r, v.*(f.member));
            ++got;
        });
        r.end_array();
        return;
    }
    r.unexpected_value(expecting);
}

}  // namespace detail

template <class T, class... Fs>
void write_desc(Writer& w, const T& v, const RecordDesc<T, Fs...>& d) {
    detail::write_fields(w, v, d.fields);
}
template <class T, class... Fs>
void read_desc(Reader& r, T& v, const RecordDesc<T, Fs...>& d) {
    detail::read_fields(r, v, d.fields, "struct " + std::string(d.name));
}
template <class T, class... Fs>
void text_desc(std::string& out, const T& v, const RecordDesc<T, Fs...>& d) {
    detail::text_fields(out, d.name, v, d.fields);
}
template <class T, class... Fs>
bool equal_desc(const T& a, const T& b, const RecordDesc<T, Fs...>& d) {
    bool eq = true;
    detail::for_each(d.fields, [&](const auto& f) { eq = eq && a.*(f.member) == b.*(f.member); });
    return eq;
}

template <class E>
void write_desc(Writer& w, const E& v, const EnumDesc<E>& d) {
    w.string(d.names[static_cast<std::size_t>(v)]);
}
template <class E>
void text_desc(std::string& out, const E& v, const EnumDesc<E>& d) {
    out.append(d.names[static_cast<std::size_t>(v)]);
}
template <class E>
void read_desc(Reader& r, E& v, const EnumDesc<E>& d) {
    // A name in a string, or an object with one key naming the variant and the value null.
    int c = r.peek();
    if (c == '"') {
        auto name = r.read_string();
        std::size_t i = detail::find_name(d.names, name);
        if (i == d.names.size()) detail::unknown_variant(r, name, d.names);
        v = static_cast<E>(i);
        return;
    }
    if (c == '{') {
        r.begin_object();
        if (r.peek() != '"') r.invalid_type("variant identifier");
        auto name = r.read_string();
        std::size_t i = detail::find_name(d.names, name);
        if (i == d.names.size()) detail::unknown_variant(r, name, d.names);
        v = static_cast<E>(i);
        r.colon();
        r.read_unit();
        detail::end_variant_object(r);
        return;
    }
    if (c == Reader::kEnd) r.fail_peek("EOF while parsing a value");
    r.fail_peek("expected value");
}
template <class E>
bool equal_desc(const E& a, const E& b, const EnumDesc<E>&) {
    return a == b;
}

namespace detail {
template <class E>
struct MapKeyEnum {
    static constexpr auto desc() { return describe(type<E>); }
    static std::string_view name(const E& k) { return desc().names[static_cast<std::size_t>(k)]; }
    static E from(Reader& r, std::string_view key) {
        auto names = desc().names;
        std::size_t i = find_name(names, key);
        if (i == names.size()) unknown_variant(r, key, names);
        return static_cast<E>(i);
    }
    static void text(std::string& out, const E& k) { out.append(name(k)); }
};
template <class E>
requires std::is_enum_v<E> && Described<E>
struct MapKey<E> : MapKeyEnum<E> {
};
}  // namespace detail

// ---- tagged sum types ---------------------------------------------------------------------

// Calls f(payload) for the payload description of `kind` among a tagged description's `alts`;
// answers false when the kind carries none. Other codecs of the same descriptions use it too.
template <class Alts, class K, class F>
bool with_payload(const Alts& alts, K kind, F&& f) {
    bool found = false;
    detail::for_each(alts, [&](const auto& alt) {
        if (!found && alt.kind == kind) {
            found = true;
            f(alt);
        }
    });
    return found;
}

namespace detail {

enum class AltShape : std::uint8_t { Unit, Newtype, Tuple, Struct };

template <class A>
struct AltTraits;
template <class K, class T, class M, class J>
struct AltTraits<Newtype<K, T, M, J>> {
    static constexpr AltShape shape = AltShape::Newtype;
};
template <class K, class T, class... Ms>
struct AltTraits<TupleVariant<K, T, Ms...>> {
    static constexpr AltShape shape = AltShape::Tuple;
};
template <class K, class... Fs>
struct AltTraits<StructVariant<K, Fs...>> {
    static constexpr AltShape shape = AltShape::Struct;
};

inline std::string_view shape_name(AltShape s) {
    switch (s) {
        case AltShape::Newtype: return "newtype variant";
        case AltShape::Tuple: return "tuple variant";
        case AltShape::Struct: return "struct variant";
        case AltShape::Unit: break;
    }
    return "unit variant";
}

template <class T, class K, class M, class J>
void write_payload(Writer& w, const T& v, const Newtype<K, T, M, J>& alt) {
    if constexpr (std::is_same_v<J, M>)
        write_value(w, v.*(alt.member));
    else
        write_value(w, static_cast<J>(v.*(alt.member)));
}
template <class T, class K, class... Ms>
void write_payload(Writer& w, const T& v, const TupleVariant<K, T, Ms...>& alt) {
    w.begin_array();
    for_each(alt.members, [&](auto m) { write_value(w, v.*m); });
    w.end_array();
}
template <class T, class K, class... Fs>
void write_payload(Writer& w, const T& v, const StructVariant<K, Fs...>& alt) {
    write_fields(w, v, alt.fields);
}

template <class T, class K, class M, class J>
void read_payload(Reader& r, T& v, const Newtype<K, T, M, J>& alt, std::string_view) {
    if constexpr (std::is_same_v<J, M>) {
        read_value(r, v.*(alt.member));
    } else {
        J j{};
        read_value(r, j);
        v.*(alt.member) = static_cast<M>(j);
    }
}
template <class T, class K, class... Ms>
void read_payload(Reader& r, T& v, const TupleVariant<K, T, Ms...>& alt, std::string_view expecting) {
    constexpr std::size_t n = sizeof...(Ms);
    std::string type_expect = "tuple variant " + std::string(expecting);
    std::string len_expect = type_expect + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
    read_fixed_array(r, n, type_expect, len_expect,
                     [&](std::size_t i) { at_index(alt.members, i, [&](auto m) { read_value(r, v.*m); }); });
}
template <class T, class K, class... Fs>
void read_payload(Reader& r, T& v, const StructVariant<K, Fs...>& alt, std::string_view expecting) {
    read_fields(r, v, alt.fields, "struct variant " + std::string(expecting));
}

template <class T, class K, class M, class J>
void text_payload(std::string& out, std::string_view, const T& v, const Newtype<K, T, M, J>& alt) {
    out.push_back('(');
    if constexpr (std::is_same_v<J, M>)
        text_value(out, v.*(alt.member));
    else
        text_value(out, static_cast<J>(v.*(alt.member)));
    out.push_back(')');
}
template <class T, class K, class... Ms>
void text_payload(std::string& out, std::string_view, const T& v, const TupleVariant<K, T, Ms...>& alt) {
    out.push_back('(');
    bool first = true;
    for_each(alt.members, [&](auto m) {
        if (!first) out.append(", ");
        first = false;
        text_value(out, v.*m);
    });
    out.push_back(')');
}
template <class T, class K, class... Fs>
void text_payload(std::string& out, std::string_view, const T& v, const StructVariant<K, Fs...>& alt) {
    out.append(" { ");
    bool first = true;
    for_each(alt.fields, [&](const auto& f) {
        if (!first) out.append(", ");
        first = false;
        out.append(f.name);
        out.append(": ");
        text_value(out, v.*(f.member));
    });
    out.append(" }");
}

template <class T, class K, class M, class J>
bool equal_payload(const T& a, const T& b, const Newtype<K, T, M, J>& alt) {
    return a.*(alt.member) == b.*(alt.member);
}
template <class T, class K, class... Ms>
bool equal_payload(const T& a, const T& b, const TupleVariant<K, T, Ms...>& alt) {
    bool eq = true;
    for_each(alt.members, [&](auto m) { eq = eq && a.*m == b.*m; });
    return eq;
}
template <class T, class K, class... Fs>
bool equal_payload(const T& a, const T& b, const StructVariant<K, Fs...>& alt) {
    bool eq = true;
    for_each(alt.fields, [&](const auto& f) { eq = eq && a.*(f.member) == b.*(f.member); });
    return eq;
}

}  // namespace detail

template <class T, class K, class... Alts>
void write_desc(Writer& w, const T& v, const TaggedDesc<T, K, Alts...>& d) {
    K kind = v.*(d.kind);
    std::string_view name = d.names[static_cast<std::size_t>(kind)];
    bool carried = with_payload(d.alts, kind, [&](const auto& alt) {
        w.begin_object();
        w.key(name);
        detail::write_payload(w, v, alt);
        w.end_object();
    });
    if (!carried) w.string(name);
}

template <class T, class K, class... Alts>
void text_desc(std::string& out, const T& v, const TaggedDesc<T, K, Alts...>& d) {
    K kind = v.*(d.kind);
    std::string_view name = d.names[static_cast<std::size_t>(kind)];
    out.append(name);
    with_payload(d.alts, kind, [&](const auto& alt) { detail::text_payload(out, name, v, alt); });
}

template <class T, class K, class... Alts>
bool equal_desc(const T& a, const T& b, const TaggedDesc<T, K, Alts...>& d) {
    if (a.*(d.kind) != b.*(d.kind)) return false;
    bool eq = true;
    with_payload(d.alts, a.*(d.kind), [&](const auto& alt) { eq = detail::equal_payload(a, b, alt); });
    return eq;
}

template <class T, class K, class... Alts>
void read_desc(Reader& r, T& v, const TaggedDesc<T, K, Alts...>& d) {
    int c = r.peek();
    if (c == '"') {
        auto name = r.read_string();
        std::size_t i = detail::find_name(d.names, name);
        if (i == d.names.size()) detail::unknown_variant(r, name, d.names);
        K kind = static_cast<K>(i);
        with_payload(d.alts, kind, [&](const auto& alt) {
            using A = std::decay_t<decltype(alt)>;
            r.fail("invalid type: unit variant, expected " +
                   std::string(detail::shape_name(detail::AltTraits<A>::shape)));
        });
        v = T{};
        v.*(d.kind) = kind;
        return;
    }
    if (c == '{') {
        r.begin_object();
        if (r.peek() != '"') r.invalid_type("variant identifier");
        auto name = r.read_string();
        std::size_t i = detail::find_name(d.names, name);
        if (i == d.names.size()) detail::unknown_variant(r, name, d.names);
        K kind = static_cast<K>(i);
        std::string expecting = std::string(d.name) + "::" + std::string(name);
        r.colon();
        v = T{};
        v.*(d.kind) = kind;
        bool carried =
            with_payload(d.alts, kind, [&](const auto& alt) { detail::read_payload(r, v, alt, expecting); });
        if (!carried) r.read_unit();
        detail::end_variant_object(r);
        return;
    }
    if (c == Reader::kEnd) r.fail_peek("EOF while parsing a value");
    r.fail_peek("expected value");
}

// ---- tuple structs ------------------------------------------------------------------------

template <class T, class... Ms>
void write_desc(Writer& w, const T& v, const TupleStructDesc<T, Ms...>& d) {
    w.begin_array();
    detail::for_each(d.members, [&](auto m) { write_value(w, v.*m); });
    w.end_array();
}
template <class T, class... Ms>
void read_desc(Reader& r, T& v, const TupleStructDesc<T, Ms...>& d) {
    constexpr std::size_t n = sizeof...(Ms);
    std::string type_expect = "struct " + std::string(d.name);
    std::string len_expect = type_expect + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
    detail::read_fixed_array(r, n, type_expect, len_expect, [&](std::size_t i) {
        detail::at_index(d.members, i, [&](auto m) { read_value(r, v.*m); });
    });
}
template <class T, class... Ms>
void text_desc(std::string& out, const T& v, const TupleStructDesc<T, Ms...>& d) {
    out.append(d.name);
    out.push_back('(');
    bool first = true;
    detail::for_each(d.members, [&](auto m) {
        if (!first) out.append(", ");
        first = false;
        text_value(out, v.*m);
    });
    out.push_back(')');
}
template <class T, class... Ms>
bool equal_desc(const T& a, const T& b, const TupleStructDesc<T, Ms...>& d) {
    bool eq = true;
    detail::for_each(d.members, [&](auto m) { eq = eq && a.*m == b.*m; });
    return eq;
}

namespace detail {
template <class T, class... Fs>
constexpr bool names_are_unique_in(const RecordDesc<T, Fs...>& d) {
    return field_names_are_unique(d.fields);
}
template <class E>
constexpr bool names_are_unique_in(const EnumDesc<E>& d) {
    return names_are_unique(d.names);
}
template <class T, class K, class... Alts>
constexpr bool names_are_unique_in(const TaggedDesc<T, K, Alts...>& d) {
    bool unique = names_are_unique(d.names);
    for_each(d.alts, [&](const auto& alt) {
        if constexpr (AltTraits<std::decay_t<decltype(alt)>>::shape == AltShape::Struct)
            unique = unique && field_names_are_unique(alt.fields);
    });
    return unique;
}
template <class T, class... Ms>
constexpr bool names_are_unique_in(const TupleStructDesc<T, Ms...>&) {
    return true;
}
}  // namespace detail

template <Described T>
struct Codec<T> {
    static constexpr auto desc = describe(type<T>);
    static_assert(detail::names_are_unique_in(desc), "a name is used twice in the description");
    static void write(Writer& w, const T& v) { write_desc(w, v, desc); }
    static void read(Reader& r, T& v) { read_desc(r, v, desc); }
    static void text(std::string& out, const T& v) { text_desc(out, v, desc); }
};

// Equality as the description sees it: a sum type compares its kind and that kind's payload
// only; floating-point members compare as numbers (NaN equals nothing).
template <Described T>
bool equal(const T& a, const T& b) {
    return equal_desc(a, b, Codec<T>::desc);
}

}  // namespace jsonio
