#pragma once
// Whether a value holds only finite numbers, walked over its description: every float and double
// of its records, lists, options, pairs and maps, and of a tagged value's payload for its own
// kind only (the others are not part of the value).
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jsonio/describe.hpp"

namespace jsonio {

template <class T>
bool all_finite(const T& v);

namespace detail {

template <class T, class... Fs>
bool finite_desc(const T& v, const RecordDesc<T, Fs...>& d) {
    bool finite = true;
    for_each(d.fields, [&](const auto& f) { finite = finite && all_finite(v.*(f.member)); });
    return finite;
}
template <class E>
bool finite_desc(const E&, const EnumDesc<E>&) {
    return true;
}
template <class T, class K, class... Alts>
bool finite_desc(const T& v, const TaggedDesc<T, K, Alts...>& d) {
    bool finite = true;
    with_payload(d.alts, v.*(d.kind), [&]<class A>(const A& alt) {
        if constexpr (requires { alt.fields; })
            for_each(alt.fields, [&](const auto& f) { finite = finite && all_finite(v.*(f.member)); });
        else if constexpr (requires { alt.members; })
            for_each(alt.members, [&](auto m) { finite = finite && all_finite(v.*m); });
        else
            finite = all_finite(v.*(alt.member));
    });
    return finite;
}
template <class T, class... Ms>
bool finite_desc(const T& v, const TupleStructDesc<T, Ms...>& d) {
    bool finite = true;
    for_each(d.members, [&](auto m) { finite = finite && all_finite(v.*m); });
    return finite;
}

template <class Range>
bool all_finite_in(const Range& items) {
    for (const auto& item : items)
        if (!all_finite(item)) return false;
    return true;
}

template <class T>
inline constexpr bool no_finite_walk = false;

template <class T>
struct Finite {
    static bool of(const T& v) {
        if constexpr (std::is_floating_point_v<T>)
            return std::isfinite(v);
        else if constexpr (Described<T>)
            return finite_desc(v, Codec<T>::desc);
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>)
            return true;
        else
            static_assert(no_finite_walk<T>, "a type of its own codec: say here how its numbers are checked");
    }
};
template <class T>
struct Finite<std::optional<T>> {
    static bool of(const std::optional<T>& v) { return !v || all_finite(*v); }
};
template <class T>
struct Finite<std::vector<T>> {
    static bool of(const std::vector<T>& v) { return all_finite_in(v); }
};
template <class T, std::size_t N>
struct Finite<std::array<T, N>> {
    static bool of(const std::array<T, N>& v) { return all_finite_in(v); }
};
template <class A, class B>
struct Finite<std::pair<A, B>> {
    static bool of(const std::pair<A, B>& v) { return all_finite(v.first) && all_finite(v.second); }
};
template <class K, class V, class... Rest>
struct Finite<std::map<K, V, Rest...>> {
    static bool of(const std::map<K, V, Rest...>& v) { return all_finite_in(v); }
};
template <class K, class V, class... Rest>
struct Finite<std::unordered_map<K, V, Rest...>> {
    static bool of(const std::unordered_map<K, V, Rest...>& v) { return all_finite_in(v); }
};

}  // namespace detail

template <class T>
bool all_finite(const T& v) {
    return detail::Finite<T>::of(v);
}

}  // namespace jsonio
