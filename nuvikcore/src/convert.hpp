#pragma once
// Between the renderer's records and the bridge's, so that the library writes exactly the values
// the renderer's own code reads and writes. Both sides are described (the renderer's for its JSON,
// the bridge's for its bytes) with the same fields and alternatives in the same order; the
// conversion walks the two descriptions side by side, so neither is restated here.
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ar_bridge/fusion_event.hpp"
#include "common_qov/data/cli_args.hpp"
#include "ipc_messages/messages.hpp"
#include "jsonio/describe.hpp"
#include "nuvikcore/records.hpp"

namespace nuvikcore::convert {

records::RenderingWindow to_native(const common_qov::RenderingWindow& window);
common_qov::RenderingWindow from_native(const records::RenderingWindow& window);

records::ArDeviceType to_native(const common_qov::ArDeviceType& type);
common_qov::ArDeviceType from_native(const records::ArDeviceType& type);

records::ImmersiveAsset to_native(const common_qov::ImmersiveAsset& asset);
common_qov::ImmersiveAsset from_native(const records::ImmersiveAsset& asset);

common_qov::CliArgs from_native(const records::CliArgs& args);

ipc_messages::ServerMessage from_native(const records::ServerMessage& message);
records::ClientMessage to_native(const ipc_messages::ClientMessage& message);

records::FusionEvent to_native(const ar_bridge::FusionEvent& event);

namespace detail {

template <class T>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};

// The members a description names, in order, as a tuple of member pointers.
template <class... Fs>
constexpr auto members_of(const std::tuple<Fs...>& fields) {
    return std::apply([](const auto&... f) { return std::tuple{f.member...}; }, fields);
}
template <class T, bool O, class... Fs>
constexpr auto members_of(const records::RecordDesc<T, O, Fs...>& d) {
    return members_of(d.fields);
}
template <class T, class... Fs>
constexpr auto members_of(const jsonio::RecordDesc<T, Fs...>& d) {
    return members_of(d.fields);
}
template <class K, class T, class M, class J>
constexpr auto members_of(const jsonio::Newtype<K, T, M, J>& alt) {
    return std::tuple{alt.member};
}
template <class K, class T, class... Ms>
constexpr auto members_of(const jsonio::TupleVariant<K, T, Ms...>& alt) {
    return alt.members;
}
template <class K, class... Fs>
constexpr auto members_of(const jsonio::StructVariant<K, Fs...>& alt) {
    return members_of(alt.fields);
}
// A bridge alternative's members: none for an empty marker.
template <class A>
constexpr auto alternative_members() {
    if constexpr (records::Described<A>)
        return members_of(describe(records::type<A>));
    else
        return std::tuple{};
}

// The place of the renderer's payload description for `kind`, or -1 when the kind carries none.
template <class K, class... Alts>
constexpr int payload_of(const std::tuple<Alts...>& alts, K kind) {
    int found = -1;
    int j = 0;
    std::apply([&](const auto&... alt) { ((found = alt.kind == kind ? j : found, ++j), ...); }, alts);
    return found;
}

// Calls f(std::integral_constant<std::size_t, i>) for the runtime index i below N.
template <std::size_t N, class F>
void at_index(std::size_t i, F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((i == I ? (f(std::integral_constant<std::size_t, I>{}), 0) : 0), ...);
    }(std::make_index_sequence<N>{});
}

template <class To, class From>
void assign(To& to, const From& from);

inline void assign(records::F32Array4& to, const ar_bridge::Quat& q) {
    to.values = {q.x, q.y, q.z, q.w};
}

template <class To, class From, class TM, class FM>
void zip(To& to, const From& from, const TM& to_members, const FM& from_members) {
    static_assert(std::tuple_size_v<TM> == std::tuple_size_v<FM>, "both sides have the same fields");
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (assign(to.*std::get<I>(to_members), from.*std::get<I>(from_members)), ...);
    }(std::make_index_sequence<std::tuple_size_v<TM>>{});
}

template <class R>
constexpr const auto& renderer_desc() {
    return jsonio::Codec<R>::desc;
}

// ---- into the bridge's records ---------------------------------------------------------

template <class B, class R, bool O, class... Fs>
void to_bridge(B& to, const R& from, const records::RecordDesc<B, O, Fs...>& d) {
    zip(to, from, members_of(d), members_of(renderer_desc<R>()));
}
template <class B, class R, class K, class F>
void to_bridge(B& to, const R& from, const records::TaggedDesc<B, K, F>& d) {
    constexpr const auto& rd = renderer_desc<R>();
    using RK = std::remove_cvref_t<decltype(from.*(rd.kind))>;
    constexpr int j = payload_of(rd.alts, static_cast<RK>(describe(records::type<B>).carried.kind));
    to = B{};
    assign(to.*(d.kind), from.*(rd.kind));
    if (to.*(d.kind) == d.carried.kind)
        zip(to, from, std::tuple{d.carried.field.member}, members_of(std::get<j>(rd.alts)));
}
template <class B, class R, class V>
void to_bridge(B& to, const R& from, const records::SumDesc<B, V>& d) {
    V& value = to.*(d.value);
    constexpr std::size_t n = std::variant_size_v<V>;
    if constexpr (is_variant<R>::value) {
        // The renderer's events: alternatives of one member each, in the same order.
        at_index<n>(from.index(), [&](auto i) {
            using A = std::variant_alternative_t<decltype(i)::value, V>;
            auto& alt = value.template emplace<decltype(i)::value>();
            const auto& [member] = std::get<decltype(i)::value>(from);
            assign(alt.*std::get<0>(alternative_members<A>()), member);
        });
    } else {
        constexpr const auto& rd = renderer_desc<R>();
        using RK = std::remove_cvref_t<decltype(from.*(rd.kind))>;
        at_index<n>(static_cast<std::size_t>(from.*(rd.kind)), [&](auto i) {
            using A = std::variant_alternative_t<decltype(i)::value, V>;
            auto& alt = value.template emplace<decltype(i)::value>();
            constexpr int j = payload_of(rd.alts, static_cast<RK>(decltype(i)::value));
            if constexpr (j >= 0)
                zip(alt, from, alternative_members<A>(), members_of(std::get<j>(rd.alts)));
            else
                static_assert(std::tuple_size_v<decltype(alternative_members<A>())> == 0);
        });
    }
}

// ---- into the renderer's records -------------------------------------------------------

template <class R, class B, bool O, class... Fs>
void to_renderer(R& to, const B& from, const records::RecordDesc<B, O, Fs...>& d) {
    zip(to, from, members_of(renderer_desc<R>()), members_of(d));
}
template <class R, class B, class K, class F>
void to_renderer(R& to, const B& from, const records::TaggedDesc<B, K, F>& d) {
    constexpr const auto& rd = renderer_desc<R>();
    using RK = std::remove_cvref_t<decltype(to.*(rd.kind))>;
    constexpr int j = payload_of(rd.alts, static_cast<RK>(describe(records::type<B>).carried.kind));
    to = R{};
    assign(to.*(rd.kind), from.*(d.kind));
    if (from.*(d.kind) == d.carried.kind)
        zip(to, from, members_of(std::get<j>(rd.alts)), std::tuple{d.carried.field.member});
}
template <class R, class B, class V>
void to_renderer(R& to, const B& from, const records::SumDesc<B, V>& d) {
    constexpr const auto& rd = renderer_desc<R>();
    using K = std::remove_cvref_t<decltype(to.*(rd.kind))>;
    const V& value = from.*(d.value);
    to = R{};
    at_index<std::variant_size_v<V>>(value.index(), [&](auto i) {
        using A = std::variant_alternative_t<decltype(i)::value, V>;
        const auto& alt = std::get<decltype(i)::value>(value);
        to.*(rd.kind) = static_cast<K>(decltype(i)::value);
        constexpr int j = payload_of(rd.alts, static_cast<K>(decltype(i)::value));
        if constexpr (j >= 0)
            zip(to, alt, members_of(std::get<j>(rd.alts)), alternative_members<A>());
        else
            static_assert(std::tuple_size_v<decltype(alternative_members<A>())> == 0);
    });
}

template <class To, class From>
void assign(To& to, const From& from) {
    if constexpr (std::is_enum_v<To> && std::is_enum_v<From>) {
        to = static_cast<To>(static_cast<std::underlying_type_t<From>>(from));
    } else if constexpr (std::is_arithmetic_v<To> && std::is_arithmetic_v<From>) {
        to = static_cast<To>(from);
    } else if constexpr (std::is_same_v<To, std::string>) {
        to = from;
    } else if constexpr (records::is_optional<To>::value) {
        if (from)
            assign(to.emplace(), *from);
        else
            to.reset();
    } else if constexpr (records::is_vector<To>::value) {
        to.clear();
        for (const auto& e : from) assign(to.emplace_back(), e);
    } else if constexpr (records::is_pair<To>::value) {
        assign(to.first, from.first);
        assign(to.second, from.second);
    } else if constexpr (records::Described<To>) {
        to_bridge(to, from, describe(records::type<To>));
    } else {
        to_renderer(to, from, describe(records::type<From>));
    }
}

}  // namespace detail

}  // namespace nuvikcore::convert
