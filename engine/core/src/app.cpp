#include "engine/app.hpp"

#include <thread>

namespace engine {

namespace {
// Without fixed steps for this many frames (paused time, very fast frames), messages are
// swapped anyway so that the queues cannot grow without end.
constexpr std::uint32_t kMaxFramesWithoutFixedStep = 120;
}  // namespace

void update_time(ResMut<Time> time, Option<ResMut<ManualClock>> manual,
                 Local<std::optional<std::chrono::steady_clock::time_point>> last) {
    if (manual) {
        time->advance(manual->next());
        return;
    }
    auto now = std::chrono::steady_clock::now();
    Duration real = last->has_value() ? std::chrono::duration_cast<Duration>(now - **last) : Duration::zero();
    *last = now;
    time->advance(real);
}

App::App() {
    world_.insert_resource(Time{});
    world_.messages<AppExit>();
    add_systems(First, system(update_time).named("update_time"));
    runner_ = [](App& app) {
        for (;;)
            if (auto exit = app.update()) return *exit;
    };
}

void App::run_schedule(ScheduleId schedule) {
    schedules_[static_cast<std::size_t>(schedule)].run(world_);
}

void App::run_fixed_steps() {
    Time* time = world_.get_resource<Time>();
    if (!time) return;
    std::uint32_t steps = time->begin_fixed_steps();
    for (std::uint32_t i = 0; i < steps; ++i) {
        if (Time* t = world_.get_resource<Time>()) t->enter_fixed_step();
        run_schedule(FixedPreUpdate);
        run_schedule(FixedUpdate);
        run_schedule(FixedPostUpdate);
    }
    if (Time* t = world_.get_resource<Time>()) t->leave_fixed_steps();
    if (steps > 0) frames_without_fixed_step_ = 0;
}

std::optional<AppExit> App::update() {
    if (!started_) {
        started_ = true;
        run_schedule(Startup);
    }
    // Messages read in fixed steps must survive frames in which no fixed step ran: the
    // buffers move on only once a fixed step has seen them.
    if (frames_without_fixed_step_ == 0 || frames_without_fixed_step_ >= kMaxFramesWithoutFixedStep) {
        world_.update_messages();
        frames_without_fixed_step_ = 0;
    }
    ++frames_without_fixed_step_;
    run_schedule(First);
    run_schedule(PreUpdate);
    run_fixed_steps();
    run_schedule(Update);
    run_schedule(UiPass);
    run_schedule(PostUpdate);
    run_schedule(Extract);
    run_schedule(Render);
    run_schedule(Last);
    ++frame_count_;

    std::optional<AppExit> exit;
    auto& requests = world_.messages<AppExit>();
    MessageRange<AppExit> unread(&requests, &exit_cursor_);
    for (const AppExit& request : unread)
        if (!exit || (exit->is_success() && !request.is_success())) exit = request;
    return exit;
}

AppExit App::run() {
    return runner_(*this);
}

std::optional<AppExit> App::run_frames(std::uint64_t frames) {
    for (std::uint64_t i = 0; i < frames; ++i)
        if (auto exit = update()) return exit;
    return std::nullopt;
}

App::Runner max_frames_runner(std::uint64_t frames) {
    return [frames](App& app) { return app.run_frames(frames).value_or(AppExit::success()); };
}

App::Runner paced_runner(Duration period) {
    return [period](App& app) {
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            if (auto exit = app.update()) return *exit;
            next += period;
            auto now = std::chrono::steady_clock::now();
            if (next > now)
                std::this_thread::sleep_until(next);
            else
                next = now;  // behind: do not try to catch up
        }
    };
}

}  // namespace engine
