#include "engine/ecs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using namespace std::chrono_literals;

namespace {

struct Pos {
    int v = 0;
};
struct Vel {
    int v = 0;
};
struct Marker {};
struct Name {
    std::string text;
};
struct Log {
    std::vector<std::string> lines;
};
struct Ping {
    int n = 0;
};

std::vector<int> positions(World& world) {
    std::vector<int> out;
    for (const Pos& p : Query<const Pos&>(world)) out.push_back(p.v);
    return out;
}

ManualClock clock_of(Duration step) {
    return ManualClock{step, {}};
}

}  // namespace

// ---------------------------------------------------------------- world, queries

TEST(World, IterationKeepsSpawnOrderAfterDespawnsAndLateInserts) {
    World world;
    std::vector<Entity> es;
    es.reserve(6);
    for (int i = 0; i < 6; ++i) es.push_back(world.spawn(Pos{i}));
    world.despawn(es[1]);
    world.despawn(es[4]);
    world.flush();
    EXPECT_EQ(positions(world), (std::vector<int>{0, 2, 3, 5}));

    // The index of a despawned entity is reused, but the new entity is the youngest.
    Entity late = world.spawn(Pos{6});
    EXPECT_EQ(late.index, es[4].index);
    EXPECT_NE(late, es[4]);
    EXPECT_FALSE(world.is_alive(es[4]));
    world.flush();
    EXPECT_EQ(positions(world), (std::vector<int>{0, 2, 3, 5, 6}));

    // Components inserted later on older entities still iterate in spawn order.
    world.insert(es[5], Vel{5});
    world.insert(es[0], Vel{0});
    world.insert(es[3], Vel{3});
    world.flush();
    std::vector<int> vels;
    for (auto [e, v] : Query<Entity, const Vel&>(world)) vels.push_back(v.v);
    EXPECT_EQ(vels, (std::vector<int>{0, 3, 5}));
}

TEST(World, FiltersAndOptionalTerms) {
    World world;
    Entity a = world.spawn(Pos{1}, Marker{});
    Entity b = world.spawn(Pos{2});
    Entity c = world.spawn(Pos{3}, Vel{30}, Marker{});
    (void)b;

    std::vector<int> with_marker;
    for (const Pos& p : Query<const Pos&, With<Marker>>(world)) with_marker.push_back(p.v);
    EXPECT_EQ(with_marker, (std::vector<int>{1, 3}));

    std::vector<int> without_marker;
    for (const Pos& p : Query<const Pos&, Without<Marker>>(world)) without_marker.push_back(p.v);
    EXPECT_EQ(without_marker, (std::vector<int>{2}));

    std::vector<std::pair<int, bool>> opt;
    for (auto [p, v, marked] : Query<const Pos&, const Vel*, Has<Marker>>(world))
        opt.emplace_back(p.v + (v ? v->v : 0), marked);
    EXPECT_EQ(opt, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {33, true}}));

    Query<Pos&, const Vel&> moving(world);
    ASSERT_TRUE(moving.single().has_value());
    EXPECT_EQ(std::get<1>(*moving.single()).v, 30);
    EXPECT_FALSE(Query<const Pos&>(world).single().has_value());  // three: not exactly one
    EXPECT_TRUE(moving.get(c).has_value());
    EXPECT_FALSE(moving.get(a).has_value());
    // A query over a component nobody has is empty, not an error.
    EXPECT_TRUE((Query<Entity, With<Name>>(world).is_empty()));
}

TEST(World, RecursiveDespawnAndEntityCount) {
    World world;
    Entity root = world.spawn(Name{"root"});
    Entity child = world.spawn(Name{"child"});
    Entity grandchild = world.spawn(Name{"grandchild"});
    Entity other = world.spawn(Name{"other"});
    ASSERT_TRUE(world.set_parent(child, root));
    ASSERT_TRUE(world.set_parent(grandchild, child));
    EXPECT_FALSE(world.set_parent(root, grandchild)) << "a cycle is refused";
    EXPECT_EQ(world.entity_count(), 4u);
    EXPECT_EQ(world.get<Children>(root)->entities, std::vector<Entity>{child});

    // Despawning the middle one takes its subtree and leaves the parent's list tidy.
    world.despawn(child);
    EXPECT_EQ(world.entity_count(), 2u);
    EXPECT_FALSE(world.is_alive(grandchild));
    EXPECT_EQ(world.get<Children>(root), nullptr);
    EXPECT_TRUE(world.is_alive(other));

    EXPECT_FALSE(world.despawn(child)) << "a stale id is harmless";
    world.despawn(root);
    EXPECT_EQ(world.entity_count(), 1u);
}

TEST(World, ResourcesInsertRemoveAndOptionalAccess) {
    App app;
    std::vector<std::string> seen;
    app.add_systems(Update, [&](Option<Res<Name>> name) { seen.push_back(name ? name->text : "none"); });
    app.add_systems(Update, [&](Res<Name> name) { seen.push_back("required " + name->text); });
    app.update();
    app.insert_resource(Name{"glasses"});
    app.update();
    app.world().remove_resource<Name>();
    app.update();
    EXPECT_EQ(seen, (std::vector<std::string>{"none", "glasses", "required glasses", "none"}));
}

// ------------------------------------------------------------ change detection

TEST(ChangeDetection, AddedSinceLastRunAndRemovedReaderSurviveEarlyReturn) {
    App app;
    // Time stands still: with no fixed step the queues keep both buffers, so what the cursor
    // reads next run does not depend on how long a frame took.
    app.insert_resource(clock_of(Duration::zero()));
    struct Seen {
        std::vector<int> added;
        std::vector<Entity> removed;
        bool stop_early = false;
    };
    app.insert_resource(Seen{});
    app.add_systems(
        Update, [](Query<const Pos&, Added<Pos>> added, RemovedComponents<Pos> removed, ResMut<Seen> seen) {
            for (const Pos& p : added) seen->added.push_back(p.v);
            for (Entity e : removed.read()) {
                seen->removed.push_back(e);
                if (seen->stop_early) return;  // the rest is read next run
            }
        });
    World& w = app.world();
    Entity a = w.spawn(Pos{1});
    Entity b = w.spawn(Pos{2});
    app.update();
    EXPECT_EQ(w.resource<Seen>().added, (std::vector<int>{1, 2}));

    w.spawn(Pos{3});
    app.update();
    EXPECT_EQ(w.resource<Seen>().added, (std::vector<int>{1, 2, 3})) << "only the new one counts as added";

    w.resource<Seen>().stop_early = true;
    w.remove<Pos>(a);
    w.despawn(b);
    app.update();
    EXPECT_EQ(w.resource<Seen>().removed, std::vector<Entity>{a});
    app.update();
    EXPECT_EQ(w.resource<Seen>().removed, (std::vector<Entity>{a, b})) << "the cursor kept its place";
    app.update();
    EXPECT_EQ(w.resource<Seen>().removed.size(), 2u);
}

TEST(ChangeDetection, ComponentsAddedByOwnCommandsAreSeenNextRun) {
    App app;
    std::vector<std::size_t> counts;
    app.add_systems(Update, [&](Commands commands, Query<Entity, Added<Marker>> added) {
        counts.push_back(added.count());
        commands.spawn(Marker{});
    });
    app.run_frames(3);
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 1}));
}

// -------------------------------------------------------------------- messages

TEST(Messages, LiveTwoFramesAndEachReaderHasItsOwnCursor) {
    App app;
    app.insert_resource(clock_of(10ms)).add_message<Ping>();
    std::vector<int> fast, slow;
    int frame = 0;
    app.add_systems(Update, [&](MessageReader<Ping> r) {
        for (const Ping& p : r.read()) fast.push_back(p.n);
    });
    // A reader that takes one message per run.
    app.add_systems(Update, [&](MessageReader<Ping> r) {
        if (const Ping* p = r.read_one()) slow.push_back(p->n);
    });
    app.add_systems(First, [&](MessageWriter<Ping> w) {
        if (frame == 0)
            for (int i = 1; i <= 3; ++i) w.write(Ping{i});
        ++frame;
    });
    app.run_frames(5);
    EXPECT_EQ(fast, (std::vector<int>{1, 2, 3}));
    // Written in frame 0: readable in frames 0 and 1, gone afterwards.
    EXPECT_EQ(slow, (std::vector<int>{1, 2}));
}

TEST(Messages, ReaderMayStopMidStreamAndResume) {
    World world;
    auto& queue = world.messages<Ping>();
    for (int i = 0; i < 5; ++i) queue.write(Ping{i});
    std::uint64_t cursor = 0;
    std::vector<int> got;
    for (const Ping& p : MessageRange<Ping>(&queue, &cursor)) {
        got.push_back(p.n);
        if (p.n == 1) break;
    }
    EXPECT_EQ(got, (std::vector<int>{0, 1}));
    queue.update();
    queue.write(Ping{5});
    for (const Ping& p : MessageRange<Ping>(&queue, &cursor)) got.push_back(p.n);
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    queue.update();
    queue.update();
    EXPECT_TRUE(MessageRange<Ping>(&queue, &cursor).empty());
}

TEST(Messages, FixedStepReadersSeeMessagesAcrossFramesWithoutFixedSteps) {
    App app;
    // Frames of 0.5 ms at a 2 ms period: a fixed step only every fourth frame.
    app.insert_resource(clock_of(500us));
    std::vector<int> read_in_fixed;
    int frame = 0;
    app.add_systems(Update, [&](MessageWriter<Ping> w) { w.write(Ping{frame++}); });
    app.add_systems(FixedPreUpdate, [&](MessageReader<Ping> r) {
        for (const Ping& p : r.read()) read_in_fixed.push_back(p.n);
    });
    app.run_frames(12);
    // Every message written before the last fixed step reached it (frames 0..10 by frame 11).
    std::vector<int> expected;
    expected.reserve(11);
    for (int i = 0; i < 11; ++i) expected.push_back(i);
    EXPECT_EQ(read_in_fixed, expected);
}

// ------------------------------------------------------------------ fixed steps

TEST(FixedSteps, CountPerFrameFollowsTheAccumulator) {
    struct Case {
        Duration period;
        std::vector<Duration> deltas;
        std::vector<std::uint32_t> steps;
    };
    const std::vector<Case> cases = {
        {2ms, {16667us, 16667us, 16667us}, {8, 8, 9}},  // 60 Hz display: 8.33 per frame
        {2ms, {1ms, 1ms, 1ms, 1ms}, {0, 1, 0, 1}},      // faster frames than steps
        {2ms, {2s}, {64}},                              // a stall: clamped and capped
        {10ms, {0ms, 25ms, 5ms}, {0, 2, 1}},
    };
    for (const auto& c : cases) {
        App app;
        ManualClock clock;
        for (auto d : c.deltas) clock.script.push_back(d);
        app.insert_resource(clock);
        app.world().resource<Time>().set_fixed_period(c.period);
        std::uint32_t count = 0;
        std::vector<std::uint32_t> per_frame;
        app.add_systems(FixedUpdate, [&](Res<Time> time) {
            ++count;
            EXPECT_EQ(time->delta(), c.period);
        });
        app.add_systems(Last, [&](Res<Time> time) {
            per_frame.push_back(count);
            EXPECT_EQ(count, time->fixed_steps_this_frame());
            count = 0;
        });
        app.run_frames(c.deltas.size());
        EXPECT_EQ(per_frame, c.steps);
    }
}

TEST(Time, PausedVirtualTimeStopsDeltaAndFixedSteps) {
    App app;
    app.insert_resource(clock_of(10ms));
    int fixed = 0;
    app.add_systems(FixedUpdate, [&]() { ++fixed; });
    app.update();
    EXPECT_EQ(app.world().resource<Time>().delta(), 10ms);
    EXPECT_EQ(fixed, 5);
    app.world().resource<Time>().pause();
    app.update();
    EXPECT_EQ(app.world().resource<Time>().delta(), 0ms);
    EXPECT_EQ(app.world().resource<Time>().real_delta(), 10ms);
    EXPECT_EQ(fixed, 5);
}

TEST(Timer, RepeatingTwoSecondsTickedByPointSeven) {
    Timer timer(2.0s, TimerMode::Repeating);
    timer.tick(0.7s);
    EXPECT_FALSE(timer.finished());
    timer.tick(700ms);
    EXPECT_FALSE(timer.just_finished());
    timer.tick(0.7s);
    EXPECT_TRUE(timer.finished());
    EXPECT_TRUE(timer.just_finished());
    EXPECT_EQ(timer.times_finished_this_tick(), 1u);
    EXPECT_EQ(timer.elapsed(), 100ms);
    timer.tick(0.7s);
    EXPECT_FALSE(timer.finished());
    timer.tick(7s);
    EXPECT_EQ(timer.times_finished_this_tick(), 3u);  // 7.8 s: three whole periods
    EXPECT_EQ(timer.elapsed(), 1800ms);
}

TEST(Timer, OnceStaysFinishedButJustFinishedOnlyOnce) {
    Timer timer(1s, TimerMode::Once);
    timer.tick(1500ms);
    EXPECT_TRUE(timer.just_finished());
    EXPECT_EQ(timer.elapsed(), 1s);
    timer.tick(1s);
    EXPECT_TRUE(timer.finished());
    EXPECT_FALSE(timer.just_finished());
    EXPECT_EQ(timer.times_finished_this_tick(), 0u);
}

// ------------------------------------------------------- commands and observers

struct Activate {
    int id = 0;
};
struct Sync {};
struct Screen {
    int id = 0;
};

TEST(Commands, AppliedAfterEachSystemInIssueOrder) {
    App app;
    app.insert_resource(Log{});
    app.add_systems(
        Update,
        [](Commands c) {
            c.spawn(Pos{1});
            c.spawn(Pos{2});
        },
        [](Query<const Pos&> q, ResMut<Log> log) {
            for (const Pos& p : q) log->lines.push_back("sees " + std::to_string(p.v));
        });
    app.update();
    EXPECT_EQ(app.world().resource<Log>().lines, (std::vector<std::string>{"sees 1", "sees 2"}));
}

TEST(Observers, ObserverCommandsAppliedBeforeNextOuterCommand) {
    App app;
    app.insert_resource(Log{});
    // Activating an id that already has a screen must not make a second one, even when two
    // activations of it are in one flush.
    app.add_observer([](On<Activate> ev, Query<const Screen&> screens, Commands c, ResMut<Log> log) {
        for (const Screen& s : screens)
            if (s.id == ev->id) {
                log->lines.push_back("exists " + std::to_string(ev->id));
                return;
            }
        c.spawn(Screen{ev->id});
        c.trigger(Sync{});
        log->lines.push_back("spawn " + std::to_string(ev->id));
    });
    app.add_observer([](On<Sync>, Query<const Screen&> screens, ResMut<Log> log) {
        log->lines.push_back("sync sees " + std::to_string(screens.count()));
    });
    app.add_systems(Update, [](Commands c) {
        c.trigger(Activate{7});
        c.trigger(Activate{7});
        c.trigger(Activate{8});
    });
    app.update();
    EXPECT_EQ(app.world().resource<Log>().lines,
              (std::vector<std::string>{"spawn 7", "sync sees 1", "exists 7", "spawn 8", "sync sees 2"}));
}

TEST(Observers, TargetedObserversAndGlobalOnesInOrder) {
    App app;
    app.insert_resource(Log{});
    World& w = app.world();
    Entity a = w.spawn(Name{"a"});
    Entity b = w.spawn(Name{"b"});
    w.add_observer(
        [](On<Ping> ev, ResMut<Log> log) { log->lines.push_back("global " + std::to_string(ev->n)); });
    w.observe(a, [](On<Ping> ev, Query<const Name&> names, ResMut<Log> log) {
        log->lines.push_back("a: " + names.get(ev.target()).value().text);
    });
    w.trigger_targets(Ping{1}, a);
    w.trigger_targets(Ping{2}, b);
    w.trigger(Ping{3});
    w.despawn(a);
    w.trigger_targets(Ping{4}, a);
    EXPECT_EQ(w.resource<Log>().lines,
              (std::vector<std::string>{"global 1", "a: a", "global 2", "global 3", "global 4"}));
}

TEST(Commands, DeferredHierarchyAndRecursiveDespawn) {
    App app;
    app.add_systems(Startup, [](Commands c) {
        c.spawn(Name{"loading"}, Marker{}).with_child(Name{"Loading..."});
        c.spawn(Name{"camera"});
    });
    app.add_systems(Update, [](Commands c, Query<Entity, With<Marker>> q, Local<int> frame) {
        if (++*frame == 2)
            for (Entity e : q) c.entity(e).despawn();
    });
    app.update();
    EXPECT_EQ(app.world().entity_count(), 3u);
    app.update();
    EXPECT_EQ(app.world().entity_count(), 1u);
    EXPECT_EQ(Query<const Name&>(app.world()).single().value().text, "camera");
}

// -------------------------------------------------------------- app and conditions

struct Flags {
    bool a = false;
    bool b = false;
};

TEST(App, RunConditionsAndNotGroupEvaluatedOncePerRun) {
    App app;
    app.insert_resource(Flags{}).insert_resource(Log{});
    int evaluations = 0;
    auto a = [](Res<Flags> f) { return f->a; };
    auto b = [&](Res<Flags> f) {
        ++evaluations;
        return f->b;
    };
    app.add_systems(
        Update, system([](ResMut<Log> l) { l->lines.push_back("a&&!b"); }).run_if(condition(a) && not_(b)));
    app.add_systems(Update, systems([](ResMut<Log> l) { l->lines.push_back("g1"); },
                                    [](ResMut<Log> l) { l->lines.push_back("g2"); })
                                .run_if(b));
    auto run = [&](bool fa, bool fb) {
        app.world().resource<Flags>() = Flags{fa, fb};
        app.world().resource<Log>().lines.clear();
        evaluations = 0;
        app.update();
        return app.world().resource<Log>().lines;
    };
    EXPECT_EQ(run(true, false), std::vector<std::string>{"a&&!b"});
    EXPECT_EQ(run(true, true), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(evaluations, 2) << "once for the and-condition, once for the whole group";
    EXPECT_EQ(run(false, false), std::vector<std::string>{});
}

TEST(App, ExitRequestEndsLoopAfterTheFrameAndLocalsPersist) {
    App app;
    std::vector<std::string> order;
    app.add_systems(Update, [&](Local<std::uint32_t> frames, MessageWriter<AppExit> exit) {
        if (++*frames == 3) exit.write(AppExit::error(4));
    });
    app.add_systems(Last, [&]() { order.push_back("last"); });
    app.set_runner(max_frames_runner(100));
    AppExit result = app.run();
    EXPECT_EQ(result, AppExit::error(4));
    EXPECT_EQ(app.frame_count(), 3u);
    EXPECT_EQ(order.size(), 3u) << "the frame of the request ran to its end";
}

TEST(App, PluginsBuildAtAddTimeInOrderAndOnce) {
    struct P1 {
        std::vector<std::string>* log;
        void build(App& app) {
            log->push_back("p1");
            EXPECT_FALSE(app.world().has_resource<Name>());
            app.insert_resource(Name{"from p1"});
        }
    };
    struct P2 {
        std::vector<std::string>* log;
        void build(App& app) { log->push_back("p2 sees " + app.world().resource<Name>().text); }
    };
    std::vector<std::string> log;
    App app;
    app.add_plugins(P1{&log}, P2{&log}, P1{&log});
    EXPECT_EQ(log, (std::vector<std::string>{"p1", "p2 sees from p1"}));
}

TEST(App, StartupRunsOnceBeforeTheFirstFrame) {
    App app;
    std::vector<std::string> order;
    app.add_systems(Update, [&]() { order.push_back("update"); });
    app.add_systems(Startup, [&]() { order.push_back("startup"); });
    app.add_systems(First, [&]() { order.push_back("first"); });
    app.run_frames(2);
    EXPECT_EQ(order, (std::vector<std::string>{"startup", "first", "update", "first", "update"}));
}

TEST(Commands, ResourceInsertedByCommandIsSeenAfterTheSystemNotWithin) {
    App app;
    std::vector<std::string> seen;
    app.add_systems(Update, [&](Commands c, Option<Res<Name>> name) {
        seen.push_back(name ? "has" : "none");
        c.insert_resource(Name{"glass state"});
        seen.push_back(name ? "has" : "still none");
    });
    app.add_systems(Update, [&](Option<Res<Name>> name, Commands c) {
        seen.push_back(name ? "next sees " + name->text : "next none");
        c.remove_resource<Name>();
    });
    app.update();
    EXPECT_EQ(seen, (std::vector<std::string>{"none", "still none", "next sees glass state"}));
    EXPECT_FALSE(app.world().has_resource<Name>());
}

TEST(Observers, TargetedObserverAddedByCommandsGoesWithItsEntity) {
    App app;
    app.insert_resource(Log{});
    Entity screen = app.world().reserve_entity();
    app.add_systems(Startup, [&](Commands c) {
        screen = c.spawn(Screen{1})
                     .observe([](On<Ping> ev, ResMut<Log> log) {
                         log->lines.push_back(fmt::format("clicked {} with {}", ev.target(), ev->n));
                     })
                     .id();
    });
    app.add_systems(Update, [&](Commands c, Local<int> frame) {
        if (*frame == 0) c.trigger_targets(Ping{5}, screen);
        if (*frame == 1) c.despawn(screen);
        if (*frame == 2) c.trigger_targets(Ping{6}, screen);
        ++*frame;
    });
    app.run_frames(3);
    EXPECT_EQ(app.world().resource<Log>().lines,
              std::vector<std::string>{fmt::format("clicked {} with 5", screen)});
}

TEST(App, PacedRunnerEndsOnExitRequest) {
    App app;
    app.add_systems(Update, [](Local<int> frames, MessageWriter<AppExit> exit) {
        if (++*frames == 3) exit.write(AppExit::success());
    });
    app.set_runner(paced_runner(1ms));
    EXPECT_EQ(app.run(), AppExit::success());
    EXPECT_EQ(app.frame_count(), 3u);
}

namespace {
void needs_name(Res<Name>) {}
}  // namespace

TEST(App, SystemMissingAResourceIsSkippedWithOneWarning) {
    base::log::Capture log;
    App app;
    app.add_systems(Update, system(needs_name).named("needs_name"), needs_name);
    app.run_frames(3);
    auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "system needs_name skipped: a resource it needs is missing");
    // Named as the compiler spells the type: GCC "{anonymous}::Name", clang "(anonymous namespace)::Name".
    const std::string parameter = "Res<" + engine::detail::type_name<Name>() + ">";
    EXPECT_NE(records[1].message.find(parameter), std::string::npos) << records[1].message;
}
