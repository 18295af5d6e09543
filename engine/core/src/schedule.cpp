#include "engine/schedule.hpp"

namespace engine {

std::string_view schedule_name(ScheduleId id) {
    static constexpr std::array<std::string_view, kScheduleCount> names = {
        "Startup", "First",  "PreUpdate",  "FixedPreUpdate", "FixedUpdate", "FixedPostUpdate",
        "Update",  "UiPass", "PostUpdate", "Extract",        "Render",      "Last"};
    return names[static_cast<std::size_t>(id)];
}

namespace {
struct AndNode final : Condition::Node {
    AndNode(Condition x, Condition y) : a(std::move(x)), b(std::move(y)) {}
    bool eval(World& w) override { return a.eval(w) && b.eval(w); }
    Condition a, b;
};
struct OrNode final : Condition::Node {
    OrNode(Condition x, Condition y) : a(std::move(x)), b(std::move(y)) {}
    bool eval(World& w) override { return a.eval(w) || b.eval(w); }
    Condition a, b;
};
struct NotNode final : Condition::Node {
    explicit NotNode(Condition x) : a(std::move(x)) {}
    bool eval(World& w) override { return !a.eval(w); }
    Condition a;
};
}  // namespace

Condition operator&&(Condition a, Condition b) {
    return Condition(std::make_shared<AndNode>(std::move(a), std::move(b)));
}
Condition operator||(Condition a, Condition b) {
    return Condition(std::make_shared<OrNode>(std::move(a), std::move(b)));
}
Condition operator!(Condition a) {
    return Condition(std::make_shared<NotNode>(std::move(a)));
}

SystemConfigs& SystemConfigs::run_if(Condition c) & {
    auto set = std::make_shared<ConditionSet>(std::move(c));
    for (auto& e : entries_) e.conditions.push_back(set);
    return *this;
}

SystemConfigs&& SystemConfigs::named(const std::string& name) && {
    for (auto& e : entries_) e.system->set_name(name);
    return std::move(*this);
}

void Schedule::add(SystemConfigs configs) {
    for (auto& e : configs.entries()) entries_.push_back(std::move(e));
}

void Schedule::run(World& world) {
    ++pass_;
    // Indexed: a system may add systems to this schedule only through the app, never while it runs.
    for (auto& entry : entries_) {
        bool go = true;
        for (auto& set : entry.conditions) {
            if (set->pass != pass_) {
                set->pass = pass_;
                set->result = set->condition.eval(world);
            }
            if (!set->result) {
                go = false;
                break;
            }
        }
        if (go) world.run_system(*entry.system);
    }
}

}  // namespace engine
