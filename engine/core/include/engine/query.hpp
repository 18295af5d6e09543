#pragma once
// Queries: `Query<Entity, Transform&, const Popup&, With<Camera>, Without<Parent>>`.
// Data terms: Entity, T& and const T& (required), T* and const T* (optional, null when absent),
// Has<T> (a bool). Filters: With<T>, Without<T>, Added<T> (inserted since the system last ran).
// Iteration follows spawn order. One data term yields the item itself, several a tuple.
#include "engine/world.hpp"

#include <array>
#include <optional>
#include <tuple>
#include <type_traits>

namespace engine {

template <class T>
struct With {};
template <class T>
struct Without {};
template <class T>
struct Added {};
template <class T>
struct Has {};

namespace detail {

struct QueryTicks {
    std::uint64_t last_run = 0;
    std::uint64_t this_run = 0;
};

template <class Term>
struct QueryTerm;

template <>
struct QueryTerm<Entity> {
    static constexpr bool is_data = true;
    struct Fetch {
        StorageBase* driver() const { return nullptr; }
        bool required_missing() const { return false; }
        bool match(Entity, StorageBase*, std::uint32_t, const QueryTicks&) { return true; }
        Entity get(Entity e) const { return e; }
    };
    static Fetch make(World&) { return {}; }
};

// Shared part of the terms that look into one component table.
template <class T>
struct TableFetch {
    Storage<T>* storage = nullptr;
    std::uint32_t slot = StorageBase::npos;
    bool locate(Entity e, StorageBase* driver, std::uint32_t driver_slot) {
        if (!storage) return false;
        // The driver's own table, or one filled together with it (they line up): no lookup.
        if (storage == driver || (driver_slot < storage->slots() && storage->entity_at(driver_slot) == e)) {
            slot = driver_slot;
        } else {
            slot = storage->find(e);
        }
        return slot != StorageBase::npos;
    }
};

template <class T, bool Const>
struct RequiredTerm {
    static constexpr bool is_data = true;
    struct Fetch : TableFetch<T> {
        StorageBase* driver() const { return this->storage; }
        bool required_missing() const { return this->storage == nullptr; }
        bool match(Entity e, StorageBase* d, std::uint32_t ds, const QueryTicks&) {
            return this->locate(e, d, ds);
        }
        std::conditional_t<Const, const T&, T&> get(Entity) const { return this->storage->at(this->slot); }
    };
    static Fetch make(World& w) { return Fetch{{w.find_storage<T>()}}; }
};
template <class T>
struct QueryTerm<T&> : RequiredTerm<T, false> {};
template <class T>
struct QueryTerm<const T&> : RequiredTerm<T, true> {};

template <class T, bool Const>
struct OptionalTerm {
    static constexpr bool is_data = true;
    struct Fetch : TableFetch<T> {
        StorageBase* driver() const { return nullptr; }
        bool required_missing() const { return false; }
        bool match(Entity e, StorageBase* d, std::uint32_t ds, const QueryTicks&) {
            this->locate(e, d, ds);
            return true;
        }
        std::conditional_t<Const, const T*, T*> get(Entity) const {
            return this->slot == StorageBase::npos ? nullptr : &this->storage->at(this->slot);
        }
    };
    static Fetch make(World& w) { return Fetch{{w.find_storage<T>()}}; }
};
template <class T>
struct QueryTerm<T*> : OptionalTerm<T, false> {};
template <class T>
struct QueryTerm<const T*> : OptionalTerm<T, true> {};

template <class T>
struct QueryTerm<Has<T>> {
    static constexpr bool is_data = true;
    struct Fetch : TableFetch<T> {
        bool found = false;
        StorageBase* driver() const { return nullptr; }
        bool required_missing() const { return false; }
        bool match(Entity e, StorageBase* d, std::uint32_t ds, const QueryTicks&) {
            found = this->locate(e, d, ds);
            return true;
        }
        bool get(Entity) const { return found; }
    };
    static Fetch make(World& w) { return Fetch{{w.find_storage<T>()}}; }
};

template <class T>
struct QueryTerm<With<T>> {
    static constexpr bool is_data = false;
    struct Fetch : TableFetch<T> {
        StorageBase* driver() const { return this->storage; }
        bool required_missing() const { return this->storage == nullptr; }
        bool match(Entity e, StorageBase* d, std::uint32_t ds, const QueryTicks&) {
            return this->locate(e, d, ds);
        }
    };
    static Fetch make(World& w) { return Fetch{{w.find_storage<T>()}}; }
};

template <class T>
struct QueryTerm<Without<T>> {
    static constexpr bool is_data = false;
    struct Fetch : TableFetch<T> {
        StorageBase* driver() const { return nullptr; }
        bool required_missing() const { return false; }
        bool match(Entity e, StorageBase* d, std::uint32_t ds, const QueryTicks&) {
            return !this->locate(e, d, ds);
        }
    };
    static Fetch make(World& w) { return Fetch{{w.find_storage<T>()}}; }
};

template <class T>
struct QueryTerm<Added<T>> {
    static constexpr bool is_data = false;
    struct Fetch : TableFetch<T> {
        StorageBase* driver() const { return this->storage; }
        bool required_missing() const { return this->storage == nullptr; }
        bool match(Entity e, StorageBase* d, std::uint32_t ds, const QueryTicks& t) {
            return this->locate(e, d, ds) && this->storage->added_tick(this->slot) > t.last_run;
        }
    };
    static Fetch make(World& w) { return Fetch{{w.find_storage<T>()}}; }
};

template <class Term>
auto term_item(const typename QueryTerm<Term>::Fetch& f, Entity e) {
    if constexpr (QueryTerm<Term>::is_data)
        return std::tuple<decltype(f.get(e))>(f.get(e));
    else
        return std::tuple<>();
}

}  // namespace detail

// A query item that may be missing (like std::optional, also for a single reference item).
template <class I>
class Found {
    using Stored = std::conditional_t<std::is_reference_v<I>, std::remove_reference_t<I>*, std::optional<I>>;

  public:
    Found() = default;
    explicit Found(I item) {
        if constexpr (std::is_reference_v<I>)
            stored_ = &item;
        else
            stored_.emplace(std::move(item));
    }
    bool has_value() const { return static_cast<bool>(stored_); }
    explicit operator bool() const { return has_value(); }
    decltype(auto) operator*() const {
        if constexpr (std::is_reference_v<I>)
            return static_cast<I>(*stored_);
        else
            return static_cast<const I&>(*stored_);
    }
    auto operator->() const {
        if constexpr (std::is_reference_v<I>)
            return stored_;
        else
            return &*stored_;
    }
    decltype(auto) value() const {
        if (!has_value()) throw std::bad_optional_access();
        return **this;
    }

  private:
    Stored stored_{};
};

template <class... Terms>
class Query {
    static constexpr std::size_t kDataTerms = (std::size_t{detail::QueryTerm<Terms>::is_data} + ... + 0);
    static_assert(kDataTerms > 0, "a query needs at least one data term (Entity, T&, const T&, T*, Has<T>)");
    using Fetches = std::tuple<typename detail::QueryTerm<Terms>::Fetch...>;

  public:
    using Tuple = decltype(std::tuple_cat(detail::term_item<Terms>(
        std::declval<const typename detail::QueryTerm<Terms>::Fetch&>(), Entity{})...));
    using Item = std::conditional_t<kDataTerms == 1, std::tuple_element_t<0, Tuple>, Tuple>;

    Query(World& world, detail::QueryTicks ticks = {})
        : world_(&world), ticks_(ticks), fetches_(detail::QueryTerm<Terms>::make(world)...) {
        bool missing = std::apply([](auto&... f) { return (f.required_missing() || ...); }, fetches_);
        if (missing) {
            empty_ = true;
            return;
        }
        // Drive from the smallest required table; all tables share spawn order.
        driver_ = &world.alive_table();
        std::apply(
            [this](auto&... f) {
                auto consider = [this](StorageBase* s) {
                    if (s && (driver_ == &world_->alive_table() || s->size() < driver_->size())) driver_ = s;
                };
                (consider(f.driver()), ...);
            },
            fetches_);
    }

    class iterator {
      public:
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(Query* q, std::size_t slot) : q_(q), slot_(slot) { settle(); }
        Item operator*() const { return q_->item(entity_); }
        Entity entity() const { return entity_; }
        iterator& operator++() {
            ++slot_;
            settle();
            return *this;
        }
        bool operator==(const iterator& o) const { return slot_ == o.slot_; }

      private:
        void settle() {
            if (!q_) return;
            std::size_t end = q_->end_slot();
            while (slot_ < end) {
                entity_ = q_->driver_->entity_at(slot_);
                if (!entity_.is_placeholder() && q_->match(entity_, static_cast<std::uint32_t>(slot_)))
                    return;
                ++slot_;
            }
        }
        Query* q_ = nullptr;
        std::size_t slot_ = 0;
        Entity entity_;
    };

    iterator begin() { return empty_ ? iterator() : iterator(this, 0); }
    iterator end() { return empty_ ? iterator() : iterator(nullptr, end_slot()); }

    // The item of `e`, when it matches.
    Found<Item> get(Entity e) {
        if (empty_ || !world_->is_alive(e)) return {};
        std::uint32_t ds = driver_->find(e);
        if (ds == StorageBase::npos || !match(e, ds)) return {};
        return Found<Item>(item(e));
    }
    bool contains(Entity e) { return get(e).has_value(); }

    // The only match; nothing when there are none or several.
    Found<Item> single() {
        auto it = begin();
        if (it == end()) return {};
        Entity first = it.entity();
        if (++it != end()) return {};
        return get(first);
    }

    std::size_t count() {
        std::size_t n = 0;
        for (auto it = begin(); it != end(); ++it) ++n;
        return n;
    }
    bool is_empty() { return begin() == end(); }

  private:
    std::size_t end_slot() const { return driver_ ? driver_->slots() : 0; }

    bool match(Entity e, std::uint32_t driver_slot) {
        return std::apply([&](auto&... f) { return (f.match(e, driver_, driver_slot, ticks_) && ...); },
                          fetches_);
    }

    Item item(Entity e) const {
        Tuple t = std::apply(
            [&](const auto&... f) { return std::tuple_cat(detail::term_item<Terms>(f, e)...); }, fetches_);
        if constexpr (kDataTerms == 1)
            return std::get<0>(t);
        else
            return t;
    }

    World* world_;
    detail::QueryTicks ticks_;
    Fetches fetches_;
    StorageBase* driver_ = nullptr;
    bool empty_ = false;
};

}  // namespace engine
