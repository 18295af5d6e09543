#pragma once
// The world: entities, their components, resources, messages and observers.
#include "engine/entity.hpp"
#include "engine/messages.hpp"
#include "engine/storage.hpp"

#include "base/log.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class World;
class SystemBase;

// Deferred world changes, applied first in, first out.
class CommandQueue {
  public:
    template <class F>
    void push(F&& f) {
        commands_.push_back(std::make_unique<Fn<std::decay_t<F>>>(std::forward<F>(f)));
    }
    bool empty() const { return commands_.empty(); }
    std::size_t size() const { return commands_.size(); }
    // Applies and empties the queue. Commands pushed while applying (by the applied commands
    // themselves) are applied too, after the ones already queued.
    void apply(World& world);

  private:
    struct Command {
        virtual ~Command() = default;
        virtual void apply(World& world) = 0;
    };
    template <class F>
    struct Fn final : Command {
        explicit Fn(F&& f) : f_(std::move(f)) {}
        explicit Fn(const F& f) : f_(f) {}
        void apply(World& world) override { f_(world); }
        F f_;
    };
    std::vector<std::unique_ptr<Command>> commands_;
};

// Hierarchy components, kept in step by World::set_parent and World::despawn.
struct Parent {
    Entity entity;
    Entity get() const { return entity; }
};
struct Children {
    std::vector<Entity> entities;
    auto begin() const { return entities.begin(); }
    auto end() const { return entities.end(); }
    std::size_t size() const { return entities.size(); }
};

// What a running system or observer sees of its invocation.
struct RunContext {
    const void* event = nullptr;
    std::size_t event_type = static_cast<std::size_t>(-1);
    Entity target = Entity::placeholder();
};

namespace detail {
struct Alive {};  // every live entity has it: the spawn-order table of all entities
}  // namespace detail

class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- entities
    Entity spawn_empty();
    template <class... C>
    Entity spawn(C&&... components) {
        Entity e = spawn_empty();
        (insert(e, std::forward<C>(components)), ...);
        return e;
    }
    // An id for an entity that a command will spawn later (keeps the spawn order of issue).
    Entity reserve_entity();
    // Makes a reserved id live; false when it was freed meanwhile.
    bool spawn_reserved(Entity e);
    // Despawns `e` and, recursively, its children; false when it was not alive.
    bool despawn(Entity e);
    bool is_alive(Entity e) const;
    std::uint32_t entity_count() const { return alive_count_; }

    template <class T>
    std::remove_cvref_t<T>* insert(Entity e, T&& value) {
        using U = std::remove_cvref_t<T>;
        static_assert(!std::is_same_v<U, Parent> && !std::is_same_v<U, Children>,
                      "use set_parent / add_child for the hierarchy");
        if (!is_alive(e)) {
            base::log::debug("engine::ecs", "insert on entity {} that does not exist", e);
            return nullptr;
        }
        return &storage<U>().insert(e, metas_[e.index].seq, tick_, U(std::forward<T>(value)));
    }
    template <class T>
    bool remove(Entity e) {
        auto* s = find_storage<T>();
        return s && s->remove(e);
    }
    template <class T>
    T* get(Entity e) {
        auto* s = find_storage<T>();
        return s ? s->get(e) : nullptr;
    }
    template <class T>
    const T* get(Entity e) const {
        auto* s = find_storage<T>();
        return s ? s->get(e) : nullptr;
    }
    // The component, which must be there (throws std::out_of_range otherwise).
    template <class T>
    T& component(Entity e) {
        T* c = get<T>(e);
        if (c == nullptr) missing_component(e);
        return *c;
    }
    template <class T>
    bool has(Entity e) const {
        auto* s = find_storage<T>();
        return s && s->contains(e);
    }

    // Hierarchy. A child keeps its place in its parent's list; cycles are refused.
    bool set_parent(Entity child, Entity parent);
    void remove_parent(Entity child);
    Entity parent_of(Entity e) const;

    // ---- resources
    template <class T>
    T& insert_resource(T value) {
        auto id = detail::type_id<T>();
        if (resources_.size() <= id) resources_.resize(id + 1);
        resources_[id] = std::make_unique<ResourceBox<T>>(std::move(value));
        return static_cast<ResourceBox<T>*>(resources_[id].get())->value;
    }
    template <class T>
    T& init_resource() {
        if (T* r = get_resource<T>()) return *r;
        return insert_resource<T>(T{});
    }
    template <class T>
    bool remove_resource() {
        auto id = detail::type_id<T>();
        if (id >= resources_.size() || !resources_[id]) return false;
        resources_[id].reset();
        return true;
    }
    template <class T>
    T* get_resource() const {
        auto id = detail::type_id<T>();
        if (id >= resources_.size() || !resources_[id]) return nullptr;
        return &static_cast<ResourceBox<T>*>(resources_[id].get())->value;
    }
    template <class T>
    bool has_resource() const {
        return get_resource<T>() != nullptr;
    }
    // The resource, which must exist.
    template <class T>
    T& resource() const {
        if (!has_resource<T>()) missing_resource(typeid_name<T>());
        return resource_unchecked<T>();
    }
    // The resource, known to exist.
    template <class T>
    T& resource_unchecked() const {
        return static_cast<ResourceBox<T>&>(*resources_[detail::type_id<T>()]).value;
    }

    // ---- messages
    template <class T>
    Messages<T>& messages() {
        if (auto* m = get_resource<Messages<T>>()) return *m;
        auto& m = insert_resource(Messages<T>{});
        message_queues_.push_back([](World& w) -> MessagesBase* { return w.get_resource<Messages<T>>(); });
        return m;
    }
    template <class T>
    void write_message(T message) {
        messages<T>().write(std::move(message));
    }
    // Swaps every queue's buffers, also the removal records of the component tables.
    void update_messages();

    // ---- observers and triggers
    template <class F>
    void add_observer(F&& f);
    template <class F>
    void observe(Entity target, F&& f);
    template <class E>
    void trigger(E event) {
        trigger_targets(std::move(event), Entity::placeholder());
    }
    // Runs the observers of `E` targeted at `target` and the global ones, in the order they
    // were added; the commands of each are applied before the next observer runs.
    template <class E>
    void trigger_targets(E event, Entity target) {
        run_observers(detail::type_id<E>(), &event, target);
    }

    // ---- scheduling support
    std::uint64_t tick() const { return tick_; }
    std::uint64_t increment_tick() { return ++tick_; }
    // Runs a system with the world's rules: the commands it queued are applied after it.
    std::optional<bool> run_system(SystemBase& system, const RunContext& ctx = {});
    // Applies commands, then tidies the component tables.
    void apply(CommandQueue& queue);
    void flush();

    // Component tables (also used by queries).
    template <class T>
    Storage<T>& storage() {
        auto id = detail::type_id<T>();
        if (storages_.size() <= id) storages_.resize(id + 1);
        if (!storages_[id]) storages_[id] = std::make_unique<Storage<T>>(&dirty_);
        return static_cast<Storage<T>&>(*storages_[id]);
    }
    template <class T>
    Storage<T>* find_storage() const {
        auto id = detail::type_id<T>();
        return id < storages_.size() ? static_cast<Storage<T>*>(storages_[id].get()) : nullptr;
    }
    Storage<detail::Alive>& alive_table() { return *alive_; }

  private:
    struct ResourceBase {
        virtual ~ResourceBase() = default;
    };
    template <class T>
    struct ResourceBox final : ResourceBase {
        explicit ResourceBox(T&& v) : value(std::move(v)) {}
        T value;
    };
    struct Meta {
        std::uint32_t generation = 0;
        enum class State : std::uint8_t { Free, Reserved, Alive } state = State::Free;
        std::uint64_t seq = 0;
    };
    struct ObserverEntry {
        Entity target;
        std::shared_ptr<SystemBase> system;
    };

    template <class T>
    static std::string_view typeid_name() {
        return __PRETTY_FUNCTION__;
    }
    [[noreturn]] static void missing_resource(std::string_view name);
    [[noreturn]] static void missing_component(Entity e);
    void add_observer_entry(std::size_t event_type, Entity target, std::shared_ptr<SystemBase> system);
    void run_observers(std::size_t event_type, const void* event, Entity target);
    void despawn_one(Entity e);

    std::vector<Meta> metas_;
    std::vector<std::uint32_t> free_;
    std::uint64_t next_seq_ = 1;
    std::uint32_t alive_count_ = 0;
    std::uint64_t tick_ = 1;
    std::vector<std::unique_ptr<StorageBase>> storages_;
    std::vector<StorageBase*> dirty_;
    Storage<detail::Alive>* alive_ = nullptr;
    std::vector<std::unique_ptr<ResourceBase>> resources_;
    std::vector<MessagesBase* (*)(World&)> message_queues_;
    std::vector<std::vector<ObserverEntry>> observers_;
    bool has_targeted_observers_ = false;
};

}  // namespace engine
