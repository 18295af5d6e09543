#pragma once
// Systems are plain functions; their parameters say what they use:
//   Res<T>, ResMut<T>            a resource (the system is skipped while it is missing)
//   Option<Res<T>>, Option<ResMut<T>>   a resource that may be missing
//   Query<...>                    entities with components (see query.hpp)
//   Commands                      deferred changes, applied right after the system
//   MessageReader<T>, MessageWriter<T>  messages; each reader keeps its own cursor
//   RemovedComponents<T>          entities that lost T (or were despawned) since the last read
//   Local<T>                      the system's own value, kept between runs
//   On<E>                         the event of an observer (first parameter of observers)
//   World&                        the whole world (an exclusive system)
#include "engine/query.hpp"
#include "engine/world.hpp"

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace engine {

class SystemBase {
  public:
    virtual ~SystemBase() = default;
    // Runs once; nothing when skipped (a required resource is missing), else the result
    // (true for systems that return nothing).
    virtual std::optional<bool> run(World& world, const RunContext& ctx) = 0;
    CommandQueue& commands() { return commands_; }
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

  protected:
    std::uint64_t last_run_ = 0;
    CommandQueue commands_;
    std::string name_;
};

// What a parameter sees when it is fetched.
struct SystemContext {
    World& world;
    const RunContext& run;
    SystemBase& system;
    detail::QueryTicks ticks;
};

template <class P>
struct Param;  // specialised per parameter kind

// ---- resources

template <class T>
class Res {
  public:
    explicit Res(const T* value) : value_(value) {}
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
    const T& get() const { return *value_; }

  private:
    const T* value_;
};

template <class T>
class ResMut {
  public:
    explicit ResMut(T* value) : value_(value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    T& get() const { return *value_; }

  private:
    T* value_;
};

// A parameter that may be unavailable: Option<Res<T>>, Option<ResMut<T>>.
template <class P>
class Option;

template <class T>
class Option<Res<T>> {
  public:
    explicit Option(const T* value) : value_(value) {}
    explicit operator bool() const { return value_ != nullptr; }
    bool has_value() const { return value_ != nullptr; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
    const T* get() const { return value_; }

  private:
    const T* value_;
};

template <class T>
class Option<ResMut<T>> {
  public:
    explicit Option(T* value) : value_(value) {}
    explicit operator bool() const { return value_ != nullptr; }
    bool has_value() const { return value_ != nullptr; }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    T* get() const { return value_; }

  private:
    T* value_;
};

template <class T>
struct Param<Res<T>> {
    struct State {};
    static State init(World&) { return {}; }
    static bool available(State&, SystemContext& c) { return c.world.has_resource<T>(); }
    static Res<T> get(State&, SystemContext& c) { return Res<T>(&c.world.resource_unchecked<T>()); }
};
template <class T>
struct Param<ResMut<T>> {
    struct State {};
    static State init(World&) { return {}; }
    static bool available(State&, SystemContext& c) { return c.world.has_resource<T>(); }
    static ResMut<T> get(State&, SystemContext& c) { return ResMut<T>(&c.world.resource_unchecked<T>()); }
};
template <class T>
struct Param<Option<Res<T>>> {
    struct State {};
    static State init(World&) { return {}; }
    static bool available(State&, SystemContext&) { return true; }
    static Option<Res<T>> get(State&, SystemContext& c) { return Option<Res<T>>(c.world.get_resource<T>()); }
};
template <class T>
struct Param<Option<ResMut<T>>> {
    struct State {};
    static State init(World&) { return {}; }
    static bool available(State&, SystemContext&) { return true; }
    static Option<ResMut<T>> get(State&, SystemContext& c) {
        return Option<ResMut<T>>(c.world.get_resource<T>());
    }
};

// ---- local state

template <class T>
class Local {
  public:
    explicit Local(T* value) : value_(value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    T& get() const { return *value_; }
    Local& operator=(T value) {
        *value_ = std::move(value);
        return *this;
    }

  private:
    T* value_;
};

template <class T>
struct Param<Local<T>> {
    using State = T;
    static State init(World&) { return T{}; }
    static bool available(State&, SystemContext&) { return true; }
    static Local<T> get(State& s, SystemContext&) { return Local<T>(&s); }
};

// ---- queries, world

template <class... Terms>
struct Param<Query<Terms...>> {
    struct State {};
    static State init(World&) { return {}; }
    static bool available(State&, SystemContext&) { return true; }
    static Query<Terms...> get(State&, SystemContext& c) { return Query<Terms...>(c.world, c.ticks); }
};

template <>
struct Param<World> {
    struct State {};
    static State init(World&) { return {}; }
    static bool available(State&, SystemContext&) { return true; }
    static World& get(State&, SystemContext& c) { return c.world; }
};

// ---- messages

template <class T>
class MessageReader {
  public:
    MessageReader(const Messages<T>* messages, std::uint64_t* cursor)
        : messages_(messages), cursor_(cursor) {}
    // The unread messages; iterating marks them read one by one.
    MessageRange<T> read() { return MessageRange<T>(messages_, cursor_); }
    // The next unread message, marked read.
    const T* read_one() {
        auto range = read();
        auto it = range.begin();
        return it == range.end() ? nullptr : &*it;
    }
    std::size_t len() const { return MessageRange<T>(messages_, cursor_).size(); }
    bool is_empty() const { return len() == 0; }
    // Marks everything read.
    void clear() { *cursor_ = messages_ ? messages_->end() : *cursor_; }

  private:
    const Messages<T>* messages_;
    std::uint64_t* cursor_;
};

template <class T>
class MessageWriter {
  public:
    explicit MessageWriter(Messages<T>* messages) : messages_(messages) {}
    void write(T message) { messages_->write(std::move(message)); }

  private:
    Messages<T>* messages_;
};

template <class T>
struct Param<MessageReader<T>> {
    using State = std::uint64_t;  // the cursor
    static State init(World& w) {
        w.messages<T>();
        return 0;
    }
    static bool available(State&, SystemContext&) { return true; }
    static MessageReader<T> get(State& s, SystemContext& c) {
        return MessageReader<T>(c.world.get_resource<Messages<T>>(), &s);
    }
};
template <class T>
struct Param<MessageWriter<T>> {
    struct State {};
    static State init(World& w) {
        w.messages<T>();
        return {};
    }
    static bool available(State&, SystemContext& c) { return c.world.has_resource<Messages<T>>(); }
    static MessageWriter<T> get(State&, SystemContext& c) {
        return MessageWriter<T>(&c.world.resource_unchecked<Messages<T>>());
    }
};

// Entities whose T was removed (or that were despawned) since this reader last looked;
// records live as long as messages do.
template <class T>
class RemovedComponents {
  public:
    RemovedComponents(Messages<Entity>* removed, std::uint64_t* cursor)
        : removed_(removed), cursor_(cursor) {}
    MessageRange<Entity> read() { return MessageRange<Entity>(removed_, cursor_); }
    bool is_empty() const { return MessageRange<Entity>(removed_, cursor_).empty(); }
    void clear() { *cursor_ = removed_->end(); }

  private:
    Messages<Entity>* removed_;
    std::uint64_t* cursor_;
};

template <class T>
struct Param<RemovedComponents<T>> {
    using State = std::uint64_t;
    static State init(World& w) {
        w.storage<T>();
        return 0;
    }
    static bool available(State&, SystemContext&) { return true; }
    static RemovedComponents<T> get(State& s, SystemContext& c) {
        return RemovedComponents<T>(&c.world.storage<T>().removed(), &s);
    }
};

// ---- observers

template <class E>
class On {
  public:
    On(const E* event, Entity target) : event_(event), target_(target) {}
    const E& operator*() const { return *event_; }
    const E* operator->() const { return event_; }
    const E& event() const { return *event_; }
    // The entity the event was triggered for; a placeholder for a global trigger.
    Entity target() const { return target_; }

  private:
    const E* event_;
    Entity target_;
};

template <class E>
struct Param<On<E>> {
    struct State {};
    static State init(World&) { return {}; }
    static bool available(State&, SystemContext& c) { return c.run.event_type == detail::type_id<E>(); }
    static On<E> get(State&, SystemContext& c) {
        return On<E>(static_cast<const E*>(c.run.event), c.run.target);
    }
};

// ---- commands

class Commands;

class EntityCommands {
  public:
    EntityCommands(Commands& commands, Entity entity) : commands_(&commands), entity_(entity) {}
    Entity id() const { return entity_; }
    template <class... C>
    EntityCommands& insert(C&&... components);
    template <class T>
    EntityCommands& remove();
    // Despawns the entity and its children.
    void despawn();
    EntityCommands& set_parent(Entity parent);
    EntityCommands& add_child(Entity child);
    // Spawns a child with the given components.
    template <class... C>
    EntityCommands& with_child(C&&... components);
    // An observer targeted at this entity; it goes when the entity goes.
    template <class F>
    EntityCommands& observe(F&& observer);

  private:
    Commands* commands_;
    Entity entity_;
};

class Commands {
  public:
    Commands(World& world, CommandQueue& queue) : world_(&world), queue_(&queue) {}

    template <class... C>
    EntityCommands spawn(C&&... components) {
        Entity e = world_->reserve_entity();
        queue_->push(
            [e, bundle = std::tuple<std::decay_t<C>...>(std::forward<C>(components)...)](World& w) mutable {
                if (!w.spawn_reserved(e)) return;
                std::apply([&](auto&... c) { (w.insert(e, std::move(c)), ...); }, bundle);
            });
        return EntityCommands(*this, e);
    }
    EntityCommands entity(Entity e) { return EntityCommands(*this, e); }
    void despawn(Entity e) {
        queue_->push([e](World& w) { w.despawn(e); });
    }
    template <class E>
    void trigger(E event) {
        queue_->push([ev = std::move(event)](World& w) mutable { w.trigger(std::move(ev)); });
    }
    template <class E>
    void trigger_targets(E event, Entity target) {
        queue_->push(
            [ev = std::move(event), target](World& w) mutable { w.trigger_targets(std::move(ev), target); });
    }
    template <class R>
    void insert_resource(R resource) {
        queue_->push([r = std::move(resource)](World& w) mutable { w.insert_resource(std::move(r)); });
    }
    template <class R>
    void remove_resource() {
        queue_->push([](World& w) { w.remove_resource<R>(); });
    }
    template <class M>
    void write_message(M message) {
        queue_->push([m = std::move(message)](World& w) mutable { w.write_message(std::move(m)); });
    }
    // Any change, as a function of the world.
    template <class F>
    void queue(F&& f) {
        queue_->push(std::forward<F>(f));
    }
    World& world_for_reservation() { return *world_; }

  private:
    World* world_;
    CommandQueue* queue_;
};

template <>
struct Param<Commands> {
    struct State {};
    static State init(World&) { return {}; }
    static bool available(State&, SystemContext&) { return true; }
    static Commands get(State&, SystemContext& c) { return Commands(c.world, c.system.commands()); }
};

// ---- function systems

namespace detail {

template <class... T>
struct TypeList {};

template <class F>
struct FnTraits : FnTraits<decltype(&std::remove_cvref_t<F>::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Ret = R;
    using Args = TypeList<A...>;
};
template <class R, class... A>
struct FnTraits<R(A...)> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};

template <class A>
using ParamOf = Param<std::remove_cvref_t<A>>;

template <class F, class R, class... A>
class FnSystem final : public SystemBase {
    static_assert(std::is_void_v<R> || std::is_same_v<R, bool>, "a system returns nothing, a condition bool");

  public:
    explicit FnSystem(F f) : f_(std::move(f)) {}

    std::optional<bool> run(World& world, const RunContext& ctx) override {
        if (!states_) states_.emplace(ParamOf<A>::init(world)...);
        SystemContext c{world, ctx, *this, {last_run_, 0}};
        bool ok = std::apply([&](auto&... s) { return (ParamOf<A>::available(s, c) && ...); }, *states_);
        if (!ok) {
            if (!warned_ && ctx.event == nullptr)
                base::log::warn("engine::ecs", "system {} skipped: a resource it needs is missing", name_);
            warned_ = true;
            return std::nullopt;
        }
        // Later changes get a newer tick than this run, so the next run sees them.
        c.ticks.this_run = world.tick();
        world.increment_tick();
        if constexpr (std::is_void_v<R>) {
            std::apply([&](auto&... s) { f_(ParamOf<A>::get(s, c)...); }, *states_);
            last_run_ = c.ticks.this_run;
            return true;
        } else {
            bool r = std::apply([&](auto&... s) { return static_cast<bool>(f_(ParamOf<A>::get(s, c)...)); },
                                *states_);
            last_run_ = c.ticks.this_run;
            return r;
        }
    }

  private:
    F f_;
    std::optional<std::tuple<typename ParamOf<A>::State...>> states_;
    bool warned_ = false;
};

template <class F, class R, class... A>
std::unique_ptr<SystemBase> make_fn_system(F&& f, TypeList<A...>) {
    return std::make_unique<FnSystem<std::decay_t<F>, R, A...>>(std::forward<F>(f));
}

template <class L>
struct FirstEvent {
    using type = void;
};
template <class E, class... A>
struct FirstEvent<TypeList<On<E>, A...>> {
    using type = E;
};

}  // namespace detail

namespace detail {
// The compiler's spelling of T, for messages about systems without a name of their own.
template <class T>
std::string type_name() {
    std::string_view s = __PRETTY_FUNCTION__;
    auto start = s.find("T = ");
    if (start == std::string_view::npos) return std::string(s);
    start += 4;
    auto end = s.find_first_of(";]", start);
    return std::string(s.substr(start, end - start));
}
}  // namespace detail

// A system object from a function, a function pointer or a lambda.
template <class F>
std::unique_ptr<SystemBase> make_system(F&& f) {
    using Traits = detail::FnTraits<std::decay_t<F>>;
    auto system =
        detail::make_fn_system<F, typename Traits::Ret>(std::forward<F>(f), typename Traits::Args{});
    system->set_name(detail::type_name<std::decay_t<F>>());
    return system;
}

// ---- observer registration (declared in World)

template <class F>
void World::add_observer(F&& f) {
    using E = typename detail::FirstEvent<typename detail::FnTraits<std::decay_t<F>>::Args>::type;
    static_assert(!std::is_void_v<E>, "an observer's first parameter is On<Event>");
    add_observer_entry(detail::type_id<E>(), Entity::placeholder(), make_system(std::forward<F>(f)));
}

template <class F>
void World::observe(Entity target, F&& f) {
    using E = typename detail::FirstEvent<typename detail::FnTraits<std::decay_t<F>>::Args>::type;
    static_assert(!std::is_void_v<E>, "an observer's first parameter is On<Event>");
    if (!is_alive(target)) return;
    add_observer_entry(detail::type_id<E>(), target, make_system(std::forward<F>(f)));
}

// ---- entity commands

template <class... C>
EntityCommands& EntityCommands::insert(C&&... components) {
    commands_->queue(
        [e = entity_, bundle = std::tuple<std::decay_t<C>...>(std::forward<C>(components)...)](
            World& w) mutable { std::apply([&](auto&... c) { (w.insert(e, std::move(c)), ...); }, bundle); });
    return *this;
}
template <class T>
EntityCommands& EntityCommands::remove() {
    commands_->queue([e = entity_](World& w) { w.remove<T>(e); });
    return *this;
}
inline void EntityCommands::despawn() {
    commands_->despawn(entity_);
}
inline EntityCommands& EntityCommands::set_parent(Entity parent) {
    commands_->queue([e = entity_, parent](World& w) { w.set_parent(e, parent); });
    return *this;
}
inline EntityCommands& EntityCommands::add_child(Entity child) {
    commands_->queue([e = entity_, child](World& w) { w.set_parent(child, e); });
    return *this;
}
template <class... C>
EntityCommands& EntityCommands::with_child(C&&... components) {
    Entity child = commands_->spawn(std::forward<C>(components)...).id();
    return add_child(child);
}
template <class F>
EntityCommands& EntityCommands::observe(F&& observer) {
    commands_->queue(
        [e = entity_, o = std::forward<F>(observer)](World& w) mutable { w.observe(e, std::move(o)); });
    return *this;
}

}  // namespace engine
