#pragma once
// Schedules, run conditions and system groups.
//   app.add_systems(Update, a, b);                                   // run in this order
//   app.add_systems(Update, system(c).run_if(condition(ready) && !condition(blocked)));
//   app.add_systems(Update, systems(d, e).run_if(not_(should_block_input)));  // one check for both
#include "engine/system.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {

enum class ScheduleId : std::uint8_t {
    Startup,
    First,
    PreUpdate,
    FixedPreUpdate,
    FixedUpdate,
    FixedPostUpdate,
    Update,
    UiPass,  // the in-scene immediate-mode UI
    PostUpdate,
    Extract,  // render side, with write access to the main world
    Render,
    Last,
};
inline constexpr std::size_t kScheduleCount = 12;
std::string_view schedule_name(ScheduleId id);

inline constexpr ScheduleId Startup = ScheduleId::Startup;
inline constexpr ScheduleId First = ScheduleId::First;
inline constexpr ScheduleId PreUpdate = ScheduleId::PreUpdate;
inline constexpr ScheduleId FixedPreUpdate = ScheduleId::FixedPreUpdate;
inline constexpr ScheduleId FixedUpdate = ScheduleId::FixedUpdate;
inline constexpr ScheduleId FixedPostUpdate = ScheduleId::FixedPostUpdate;
inline constexpr ScheduleId Update = ScheduleId::Update;
inline constexpr ScheduleId UiPass = ScheduleId::UiPass;
inline constexpr ScheduleId PostUpdate = ScheduleId::PostUpdate;
inline constexpr ScheduleId Extract = ScheduleId::Extract;
inline constexpr ScheduleId Render = ScheduleId::Render;
inline constexpr ScheduleId Last = ScheduleId::Last;

// ---- run conditions

class Condition {
  public:
    struct Node {
        virtual ~Node() = default;
        virtual bool eval(World& world) = 0;
    };
    explicit Condition(std::shared_ptr<Node> node) : node_(std::move(node)) {}
    bool eval(World& world) const { return node_->eval(world); }

    friend Condition operator&&(Condition a, Condition b);
    friend Condition operator||(Condition a, Condition b);
    friend Condition operator!(Condition a);

  private:
    std::shared_ptr<Node> node_;
};

namespace detail {
struct SystemCondition final : Condition::Node {
    explicit SystemCondition(std::unique_ptr<SystemBase> s) : system(std::move(s)) {}
    bool eval(World& world) override { return world.run_system(*system).value_or(false); }
    std::unique_ptr<SystemBase> system;
};
}  // namespace detail

// A condition from a function returning bool with system parameters.
template <class F>
Condition condition(F&& f) {
    if constexpr (std::is_same_v<std::decay_t<F>, Condition>)
        return f;
    else
        return Condition(std::make_shared<detail::SystemCondition>(make_system(std::forward<F>(f))));
}
template <class F>
Condition not_(F&& f) {
    return !condition(std::forward<F>(f));
}
template <class... F>
Condition and_(F&&... f) {
    return (condition(std::forward<F>(f)) && ...);
}
template <class... F>
Condition or_(F&&... f) {
    return (condition(std::forward<F>(f)) || ...);
}

// Common conditions.
template <class T>
Condition resource_exists() {
    return condition([](Option<Res<T>> r) { return r.has_value(); });
}

// ---- system groups

class SystemConfigs {
  public:
    struct Entry {
        std::shared_ptr<SystemBase> system;
        // Each set is checked once per schedule run and shared by the systems of one group.
        std::vector<std::shared_ptr<struct ConditionSet>> conditions;
    };

    SystemConfigs() = default;
    template <class F>
    SystemConfigs(F&& f) {  // NOLINT: a function converts to a one-system group
        if constexpr (std::is_same_v<std::decay_t<F>, SystemConfigs>)
            entries_ = std::forward<F>(f).entries_;
        else
            entries_.push_back(Entry{std::shared_ptr<SystemBase>(make_system(std::forward<F>(f))), {}});
    }

    SystemConfigs& run_if(Condition c) &;
    SystemConfigs&& run_if(Condition c) && { return std::move(run_if(std::move(c))); }
    template <class F>
    SystemConfigs&& run_if(F&& f) && {
        return std::move(*this).run_if(condition(std::forward<F>(f)));
    }
    SystemConfigs&& named(const std::string& name) &&;

    void append(SystemConfigs other) {
        for (auto& e : other.entries_) entries_.push_back(std::move(e));
    }
    std::vector<Entry>& entries() { return entries_; }

  private:
    std::vector<Entry> entries_;
};

struct ConditionSet {
    explicit ConditionSet(Condition c) : condition(std::move(c)) {}
    Condition condition;
    std::uint64_t pass = 0;
    bool result = false;
};

template <class F>
SystemConfigs system(F&& f) {
    return SystemConfigs(std::forward<F>(f));
}
template <class... F>
SystemConfigs systems(F&&... f) {
    SystemConfigs group;
    (group.append(SystemConfigs(std::forward<F>(f))), ...);
    return group;
}

class Schedule {
  public:
    void add(SystemConfigs configs);
    void run(World& world);
    std::size_t size() const { return entries_.size(); }

  private:
    std::vector<SystemConfigs::Entry> entries_;
    std::uint64_t pass_ = 0;
};

}  // namespace engine
