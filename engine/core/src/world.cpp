#include "engine/world.hpp"
#include "engine/system.hpp"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

namespace engine {

namespace detail {
std::size_t next_type_id() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

void CommandQueue::apply(World& world) {
    // Commands may queue more commands on this same queue (rare, e.g. a custom command);
    // those follow the ones taken here.
    while (!commands_.empty()) {
        auto taken = std::move(commands_);
        commands_.clear();
        for (auto& c : taken) c->apply(world);
        if (commands_.empty()) {
            taken.clear();
            commands_ = std::move(taken);  // keep the capacity
            break;
        }
    }
}

World::World() {
    alive_ = &storage<detail::Alive>();
}

World::~World() = default;

void World::missing_resource(std::string_view name) {
    throw std::logic_error("missing resource: " + std::string(name));
}

void World::missing_component(Entity e) {
    throw std::out_of_range(fmt::format("entity {} lacks the component asked for", e));
}

Entity World::reserve_entity() {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(metas_.size());
        metas_.emplace_back();
    }
    Meta& m = metas_[index];
    m.state = Meta::State::Reserved;
    m.seq = next_seq_++;
    return Entity{index, m.generation};
}

bool World::spawn_reserved(Entity e) {
    if (e.index >= metas_.size()) return false;
    Meta& m = metas_[e.index];
    if (m.generation != e.generation || m.state != Meta::State::Reserved) return false;
    m.state = Meta::State::Alive;
    ++alive_count_;
    alive_->insert(e, m.seq, tick_, detail::Alive{});
    return true;
}

Entity World::spawn_empty() {
    Entity e = reserve_entity();
    spawn_reserved(e);
    return e;
}

bool World::is_alive(Entity e) const {
    return e.index < metas_.size() && metas_[e.index].generation == e.generation &&
           metas_[e.index].state == Meta::State::Alive;
}

bool World::despawn(Entity e) {
    if (e.index < metas_.size() && metas_[e.index].generation == e.generation &&
        metas_[e.index].state == Meta::State::Reserved) {
        // Never made live: just give the id back.
        Meta& m = metas_[e.index];
        m.state = Meta::State::Free;
        ++m.generation;
        free_.push_back(e.index);
        return true;
    }
    if (!is_alive(e)) {
        base::log::debug("engine::ecs", "despawn of entity {} that does not exist", e);
        return false;
    }
    Entity parent = parent_of(e);
    if (!parent.is_placeholder()) remove_parent(e);
    despawn_one(e);
    return true;
}

void World::despawn_one(Entity e) {
    if (auto* children = get<Children>(e)) {
        auto kids = children->entities;
        for (Entity kid : kids)
            if (is_alive(kid)) despawn_one(kid);
    }
    for (auto& s : storages_)
        if (s) s->remove(e);
    if (has_targeted_observers_) {
        for (auto& list : observers_)
            std::erase_if(list, [e](const ObserverEntry& o) { return o.target == e; });
    }
    Meta& m = metas_[e.index];
    m.state = Meta::State::Free;
    ++m.generation;
    free_.push_back(e.index);
    --alive_count_;
}

Entity World::parent_of(Entity e) const {
    const Parent* p = get<Parent>(e);
    return p ? p->entity : Entity::placeholder();
}

bool World::set_parent(Entity child, Entity parent) {
    if (!is_alive(child) || !is_alive(parent) || child == parent) {
        base::log::debug("engine::ecs", "set_parent({}, {}) refused: not alive or same", child, parent);
        return false;
    }
    for (Entity up = parent; !up.is_placeholder(); up = parent_of(up)) {
        if (up == child) {
            base::log::error("engine::ecs", "set_parent({}, {}) refused: it would make a cycle", child,
                             parent);
            return false;
        }
    }
    if (parent_of(child) == parent) return true;
    remove_parent(child);
    storage<Parent>().insert(child, metas_[child.index].seq, tick_, Parent{parent});
    if (auto* c = get<Children>(parent))
        c->entities.push_back(child);
    else
        storage<Children>().insert(parent, metas_[parent.index].seq, tick_, Children{{child}});
    return true;
}

void World::remove_parent(Entity child) {
    Entity parent = parent_of(child);
    if (parent.is_placeholder()) return;
    storage<Parent>().remove(child);
    if (auto* c = get<Children>(parent)) {
        std::erase(c->entities, child);
        if (c->entities.empty()) storage<Children>().remove(parent);
    }
}

void World::update_messages() {
    for (auto get_queue : message_queues_)
        if (MessagesBase* q = get_queue(*this)) q->update();
    for (auto& s : storages_)
        if (s) s->removed().update();
}

void World::add_observer_entry(std::size_t event_type, Entity target, std::shared_ptr<SystemBase> system) {
    if (observers_.size() <= event_type) observers_.resize(event_type + 1);
    if (!target.is_placeholder()) has_targeted_observers_ = true;
    observers_[event_type].push_back(ObserverEntry{target, std::move(system)});
}

void World::run_observers(std::size_t event_type, const void* event, Entity target) {
    if (event_type >= observers_.size() || observers_[event_type].empty()) return;
    // Observers added or removed while these run take effect at the next trigger.
    std::vector<std::shared_ptr<SystemBase>> chosen;
    for (const auto& o : observers_[event_type])
        if (o.target.is_placeholder() || o.target == target) chosen.push_back(o.system);
    RunContext ctx{event, event_type, target};
    for (auto& system : chosen) run_system(*system, ctx);
}

std::optional<bool> World::run_system(SystemBase& system, const RunContext& ctx) {
    std::optional<bool> result = system.run(*this, ctx);
    if (!system.commands().empty()) {
        increment_tick();
        // Moved out first: an observer run by one of these commands may be this same system.
        CommandQueue queue = std::move(system.commands());
        system.commands() = CommandQueue{};
        apply(queue);
    }
    flush();
    return result;
}

void World::apply(CommandQueue& queue) {
    queue.apply(*this);
}

void World::flush() {
    if (dirty_.empty()) return;
    auto dirty = std::move(dirty_);
    dirty_.clear();
    for (StorageBase* s : dirty) s->maintain();
}

}  // namespace engine
