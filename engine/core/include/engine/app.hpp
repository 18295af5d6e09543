#pragma once
// The application: a world, its schedules and the frame loop.
//
//   struct PopupPlugin { void build(App& app); };
//   App app;
//   app.add_plugins(DefaultPlugins{...}, PopupPlugin{}).insert_resource(Settings{});
//   AppExit exit = app.run();
#include "engine/schedule.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/world.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

// A request to end the loop after the current frame.
struct AppExit {
    enum class Kind : std::uint8_t { Success, Error };
    Kind kind = Kind::Success;
    std::uint8_t code = 0;  // non-zero for errors

    static AppExit success() { return {}; }
    static AppExit error(std::uint8_t code = 1) {
        return AppExit{Kind::Error, code == 0 ? std::uint8_t{1} : code};
    }
    bool is_success() const { return kind == Kind::Success; }
    bool operator==(const AppExit&) const = default;
};

class App;

template <class P>
concept Plugin = requires(P& p, App& app) {
    p.build(app);
};

class App {
  public:
    using Runner = std::function<AppExit(App&)>;

    App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    World& world() { return world_; }

    // Each plugin's build runs now, in argument order. A plugin type added twice is built once.
    template <class... P>
    App& add_plugins(P&&... plugins) {
        (add_plugin(std::forward<P>(plugins)), ...);
        return *this;
    }
    template <class P>
    bool is_plugin_added() const {
        return std::find(plugins_.begin(), plugins_.end(), std::string(typeid(P).name())) != plugins_.end();
    }

    template <class T>
    App& insert_resource(T value) {
        world_.insert_resource(std::move(value));
        return *this;
    }
    template <class T>
    App& init_resource() {
        world_.init_resource<T>();
        return *this;
    }
    template <class T>
    App& add_message() {
        world_.messages<T>();
        return *this;
    }

    template <class... S>
    App& add_systems(ScheduleId schedule, S&&... systems) {
        (schedules_[static_cast<std::size_t>(schedule)].add(SystemConfigs(std::forward<S>(systems))), ...);
        return *this;
    }
    template <class F>
    App& add_observer(F&& observer) {
        world_.add_observer(std::forward<F>(observer));
        return *this;
    }

    // Runs one schedule now (tests; Startup runs by itself before the first frame).
    void run_schedule(ScheduleId schedule);

    // One frame. Returns the exit request written during it, if any.
    std::optional<AppExit> update();
    // Runs the frame loop through the runner (by default until an exit request).
    AppExit run();
    void set_runner(Runner runner) { runner_ = std::move(runner); }
    // Runs at most `frames` frames; the exit request if one came.
    std::optional<AppExit> run_frames(std::uint64_t frames);
    std::uint64_t frame_count() const { return frame_count_; }

  private:
    template <class P>
    void add_plugin(P&& plugin) {
        if constexpr (std::is_invocable_v<P, App&>) {
            plugin(*this);
        } else {
            static_assert(Plugin<std::remove_cvref_t<P>>, "a plugin has build(App&)");
            std::string name = typeid(std::remove_cvref_t<P>).name();
            if (std::find(plugins_.begin(), plugins_.end(), name) != plugins_.end()) {
                base::log::warn("engine::app", "plugin {} added twice; built once", name);
                return;
            }
            plugins_.push_back(std::move(name));
            plugin.build(*this);
        }
    }
    void run_fixed_steps();

    World world_;
    std::array<Schedule, kScheduleCount> schedules_;
    std::vector<std::string> plugins_;
    Runner runner_;
    bool started_ = false;
    std::uint64_t frame_count_ = 0;
    std::uint64_t exit_cursor_ = 0;
    std::uint32_t frames_without_fixed_step_ = 0;
};

// A runner that stops after `frames` frames (success when no exit request came first).
App::Runner max_frames_runner(std::uint64_t frames);
// Runs until an exit request, starting a frame at most every `period` (sleeping the rest), for
// loops that nothing else paces (no window, no vsync).
App::Runner paced_runner(Duration period);

// Core systems, also usable on their own.
void update_time(ResMut<Time> time, Option<ResMut<ManualClock>> manual,
                 Local<std::optional<std::chrono::steady_clock::time_point>> last);

}  // namespace engine
