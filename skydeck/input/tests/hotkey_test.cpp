// Global hotkeys, headless: the plugin in an engine app with scripted hooks standing in for the
// system ones; the test plays the hook thread's events.
#include "skydeck/input/hotkey.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "base/out.hpp"
#include "engine/engine.hpp"
#include "skydeck/input/ui_state.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace skydeck;
using namespace skydeck::input;
using namespace std::chrono_literals;
using base::KeyCode;
using base::KeyId;
using hotkey::HotkeyAction;
using records::ClientMessage;
using tapix::NamedKey;

// Hooks that hand the callback to the test and serve until stopped.
struct ScriptedHooks {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<tapix::HookCallback> callback;
    bool stop_requested = false;
    bool returned = false;
    std::optional<tapix::HookListenError> error;  // returned at once instead of serving
    std::vector<tapix::HookKind> kinds;
    // The keyboard: the keys its map lacks, and how often the map changed.
    std::vector<tapix::HookKey> missing;
    std::uint64_t generation = 1;

    HookListener listener() {
        return HookListener{
            [this](tapix::HookCallback cb, const std::vector<tapix::HookKind>& k) {
                std::unique_lock lock(mutex);
                kinds = k;
                if (error) {
                    returned = true;
                    return base::Result<void, tapix::HookListenError>(base::make_unexpected(*error));
                }
                callback = std::move(cb);
                changed.notify_all();
                changed.wait(lock, [&] { return stop_requested; });
                returned = true;
                return base::Result<void, tapix::HookListenError>{};
            },
            [this] {
                std::lock_guard lock(mutex);
                if (!callback) return false;  // not serving yet
                stop_requested = true;
                changed.notify_all();
                return true;
            },
            [this](const tapix::HookKey& key) {
                std::lock_guard lock(mutex);
                return std::find(missing.begin(), missing.end(), key) == missing.end();
            },
            [this] {
                std::lock_guard lock(mutex);
                return generation;
            }};
    }
    void change_keymap(std::vector<tapix::HookKey> lacking) {
        std::lock_guard lock(mutex);
        missing = std::move(lacking);
        ++generation;
    }
    // Plays one event on the hook thread's callback, as the system would.
    void play(tapix::InputEventKind kind) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return callback.has_value(); }));
        (*callback)(tapix::HookEvent{kind, std::chrono::system_clock::now(), 0, 0, 0});
    }
};

struct Recorded {
    std::vector<HotkeyAction> hotkeys;
    std::vector<ClientMessage::Kind> sent;
};

tapix::InputEventKind press(tapix::HookKey k) {
    return tapix::KeyPress{k};
}
tapix::InputEventKind release(tapix::HookKey k) {
    return tapix::KeyRelease{k};
}
tapix::InputEventKind press(base::HookButton::Kind b, std::uint32_t n = 0) {
    return tapix::ButtonPress{{b, n}};
}
tapix::InputEventKind release(base::HookButton::Kind b, std::uint32_t n = 0) {
    return tapix::ButtonRelease{{b, n}};
}

struct Hotkeys : ::testing::Test {
    testsupport::TempEnv env;
    base::out::CaptureLines lines;
    std::optional<base::log::Capture> logs;  // after the log plugin, whose sink it replaces
    std::shared_ptr<ScriptedHooks> hooks = std::make_shared<ScriptedHooks>();
    std::shared_ptr<engine::HeadlessWindowShell> shell = std::make_shared<engine::HeadlessWindowShell>();
    std::unique_ptr<engine::App> app = std::make_unique<engine::App>();

    void start() {
        app->insert_resource(engine::ManualClock{16ms, {}});
        engine::DefaultPlugins defaults;
        defaults.window.shell = shell;
        defaults.window.primary_window = std::nullopt;
        app->add_plugins(std::move(defaults));
        logs.emplace();
        app->init_resource<engine::UiPassWants>();
        app->insert_resource(hooks->listener());
        app->insert_resource(Recorded{});
        app->add_plugins(HotkeyPlugin{});
        app->add_systems(engine::PostUpdate,
                         [](engine::MessageReader<HotKeyEvent> e, engine::MessageReader<ClientMessage> c,
                            engine::ResMut<Recorded> r) {
                             for (const auto& h : e.read()) r->hotkeys.push_back(h.action);
                             for (const auto& m : c.read()) r->sent.push_back(m.kind);
                         });
        app->update();
    }
    engine::World& world() { return app->world(); }
    hotkey::GlobalHotKeys& bindings() { return world().resource<GlobalHotKeysPersistent>().get_mut(); }
    // Plays the events on the hook side, then runs a frame.
    std::vector<HotkeyAction> run(const std::vector<tapix::InputEventKind>& events) {
        for (const auto& e : events) hooks->play(e);
        app->update();
        auto out = world().resource<Recorded>().hotkeys;
        world().resource<Recorded>().hotkeys.clear();
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(Hotkeys, CombinationsAndButtonsAreRecognised) {
    start();
    using B = base::HookButton::Kind;
    const std::vector<HotkeyAction> back = {HotkeyAction::BackToArSpace};
    const std::vector<HotkeyAction> none;
    struct Case {
        const char* what;
        std::vector<tapix::InputEventKind> events;
        std::vector<HotkeyAction> expected;
    };
    const std::vector<Case> cases = {
        {"super then E", {press(NamedKey::MetaLeft), press(NamedKey::KeyE)}, back},
        {"auto-repeat gives nothing more", {press(NamedKey::KeyE), press(NamedKey::KeyE)}, none},
        {"E again while super is held", {release(NamedKey::KeyE), press(NamedKey::KeyE)}, back},
        {"all up", {release(NamedKey::KeyE), release(NamedKey::MetaLeft)}, none},
        {"E then super", {press(NamedKey::KeyE), press(NamedKey::MetaLeft)}, back},
        {"all up again", {release(NamedKey::MetaLeft), release(NamedKey::KeyE)}, none},
        {"three keys held",
         {press(NamedKey::MetaLeft), press(NamedKey::ShiftLeft), press(NamedKey::KeyE)},
         none},
        {"shift up, E again",
         {release(NamedKey::ShiftLeft), release(NamedKey::KeyE), press(NamedKey::KeyE)},
         back},
        {"a key without an engine key leaves the held keys alone",
         {release(NamedKey::KeyE), press(NamedKey::Separator), release(NamedKey::Separator),
          press(NamedKey::KeyE)},
         back},
        {"clear", {release(NamedKey::KeyE), release(NamedKey::MetaLeft)}, none},
        {"each middle press",
         {press(B::Middle), release(B::Middle), press(B::Middle), release(B::Middle)},
         {HotkeyAction::BackToArSpace, HotkeyAction::BackToArSpace}},
        {"other buttons",
         {press(B::Left), release(B::Left), press(B::Unknown, 1), release(B::Unknown, 1)},
         none},
        {"mouse presses are not held keys",
         {press(B::Middle), press(NamedKey::MetaLeft), press(NamedKey::KeyE)},
         {HotkeyAction::BackToArSpace, HotkeyAction::BackToArSpace}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.events), c.expected) << c.what;
    EXPECT_EQ(hooks->kinds, (std::vector{tapix::HookKind::Keyboard, tapix::HookKind::Mouse}));
}

TEST_F(Hotkeys, EditedBindingsApplyToTheNextEvent) {
    start();
    using B = base::HookButton::Kind;
    // Two actions on one combination both fire; order and repeats in a binding do not matter.
    bindings().hotkeys[HotkeyAction::Recenter] =
        std::vector<KeyId>{KeyCode::KeyE, KeyCode::SuperLeft, KeyCode::KeyE};
    bindings().hotkeys[HotkeyAction::BringAppToCurrentDisplay] = std::vector<KeyId>{};
    bindings().mouse_shortcuts[HotkeyAction::BringAppToCurrentDisplay] = base::HookButton{B::Unknown, 2};
    EXPECT_EQ(run({press(NamedKey::MetaLeft), press(NamedKey::KeyE)}),
              (std::vector{HotkeyAction::BackToArSpace, HotkeyAction::Recenter}));
    EXPECT_EQ(run({press(B::Unknown, 1), press(B::Unknown, 2)}),
              (std::vector{HotkeyAction::BringAppToCurrentDisplay}));
    // An action missing from the maps is unbound.
    bindings().hotkeys.erase(HotkeyAction::BackToArSpace);
    EXPECT_EQ(run({release(NamedKey::KeyE), press(NamedKey::KeyE)}), (std::vector{HotkeyAction::Recenter}));
}

TEST_F(Hotkeys, TheActionsAreCarriedOut) {
    start();
    engine::Entity window = world().spawn(engine::Window{}, engine::PrimaryWindow{});
    app->update();  // the window is created
    {
        auto& w = world().component<engine::Window>(window);
        w.resolution.set_physical(1920, 1200);
        w.resolution.scale_factor = 2.0;
        w.resolution.scale_factor_override = 1.5;
        w.focused = false;  // another program has the focus
    }
    app->update();
    shell->clear_calls();
    for (auto action :
         {HotkeyAction::BackToArSpace, HotkeyAction::BringAppToCurrentDisplay, HotkeyAction::Recenter})
        world().write_message(HotKeyEvent{action});
    app->update();
    const auto& w = world().component<engine::Window>(window);
    EXPECT_EQ(w.cursor_position, glm::dvec2(960, 600));  // the centre, in physical pixels
    EXPECT_TRUE(w.focused);
    const std::vector<std::string> shell_calls = {"cursor_position #1 960,600", "focus #1"};
    EXPECT_EQ(shell->calls(), shell_calls);
    EXPECT_EQ(world().resource<Recorded>().sent,
              (std::vector{ClientMessage::Kind::BringAppToCurrentDisplay}));
    const auto printed = lines.lines();
    EXPECT_EQ(printed,
              (std::vector<std::string>{"Hotkey: Back to AR space", "Hotkey: Bring app to current display",
                                        "Hotkey: Recenter"}));
}

TEST_F(Hotkeys, WithoutOnePrimaryWindowBackToArSpaceOnlyPrints) {
    start();
    world().write_message(HotKeyEvent{HotkeyAction::BackToArSpace});
    app->update();
    world().spawn(engine::Window{}, engine::PrimaryWindow{});
    world().spawn(engine::Window{}, engine::PrimaryWindow{});
    world().write_message(HotKeyEvent{HotkeyAction::BackToArSpace});
    app->update();
    EXPECT_EQ(lines.lines(),
              (std::vector<std::string>{"Hotkey: Back to AR space", "Hotkey: Back to AR space"}));
    for (const engine::Window& w : engine::Query<const engine::Window&>(world()))
        EXPECT_FALSE(w.cursor_position.has_value());
}

// A hotkey pressed while the menu wants input is dropped: it never fires once the menu lets go.
// The held keys follow the presses and releases made meanwhile all the same.
TEST_F(Hotkeys, WhileTheMenuWantsInputHotkeysAreDroppedNotHeldForLater) {
    start();
    using B = base::HookButton::Kind;
    auto& wants = world().resource<engine::UiPassWants>();
    struct Case {
        const char* what;
        bool over_menu;
        std::vector<tapix::InputEventKind> events;
        std::vector<HotkeyAction> expected;
    };
    const std::vector<HotkeyAction> back = {HotkeyAction::BackToArSpace};
    const std::vector<Case> cases = {
        {"super and E over the menu",
         true,
         {press(NamedKey::MetaLeft), press(NamedKey::KeyE), release(NamedKey::KeyE)},
         {}},
        {"the middle button over the menu", true, {press(B::Middle), release(B::Middle)}, {}},
        {"off the menu nothing comes late", false, {}, {}},
        {"E again, super still held", false, {press(NamedKey::KeyE)}, back},
        {"both released over the menu", true, {release(NamedKey::KeyE), release(NamedKey::MetaLeft)}, {}},
        {"E alone is no combination", false, {press(NamedKey::KeyE)}, {}},
        {"super completes it", false, {press(NamedKey::MetaLeft)}, back},
    };
    for (const auto& c : cases) {
        wants.hovering_any_window = c.over_menu;
        EXPECT_EQ(run(c.events), c.expected) << c.what;
    }
}

TEST_F(Hotkeys, KeyPressesAreNeverLogged) {
    start();
    run({press(NamedKey::KeyQ), press(NamedKey::Separator), press(NamedKey::Execute), release(NamedKey::KeyQ),
         press(tapix::HookKey::unknown(0xFF)),
         press(tapix::HookKey::raw_key({tapix::RawKind::ScanCode, 28}))});
    app->update();
    EXPECT_TRUE(lines.lines().empty());
    for (const auto& record : logs->records())
        for (const char* word : {"KeyQ", "Separator", "Execute", "Unknown", "ScanCode"})
            EXPECT_EQ(record.message.find(word), std::string::npos) << record.message;
    EXPECT_TRUE(logs->contains(base::log::Level::Info, "skydeck::input::hotkey",
                               "Starting to listen for middle button clicks"));
}

TEST_F(Hotkeys, TheHookThreadStopsWithTheApp) {
    start();
    hooks->play(press(NamedKey::KeyA));  // it serves
    ASSERT_TRUE(world().has_resource<HotkeysManager>());
    std::weak_ptr<HookThread> thread = world().resource<HotkeysManager>().thread;
    app.reset();
    EXPECT_TRUE(thread.expired());
    std::lock_guard lock(hooks->mutex);
    EXPECT_TRUE(hooks->stop_requested);
    EXPECT_TRUE(hooks->returned);
}

TEST_F(Hotkeys, AFailedListenPrintsTheErrorAndHotkeysStayQuiet) {
    hooks->error = tapix::HookListenError{tapix::HookListenError::Kind::KeyHookError, 5};
    start();
    const auto& thread = *world().resource<HotkeysManager>().thread;
    for (int i = 0; i < 500 && !thread.finished(); ++i) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(thread.finished());
    app->update();
    EXPECT_EQ(lines.lines(), (std::vector<std::string>{"Error: KeyHookError(5)"}));
    app.reset();  // nothing to stop: ends at once
}

// Every named hook key but two has an engine key: its own name, or the one of the renames.
TEST(DefaultGlobalHotkeys, OnlyBackToArSpaceIsBoundAndEveryActionHasBothEntries) {
    using B = base::HookButton::Kind;
    struct Case {
        HotkeyAction action;
        std::optional<std::vector<KeyId>> keys;
        std::optional<base::HookButton> button;
    };
    const Case cases[] = {
        {HotkeyAction::BackToArSpace, std::vector<KeyId>{KeyCode::SuperLeft, KeyCode::KeyE},
         base::HookButton{B::Middle}},
        {HotkeyAction::BringAppToCurrentDisplay, std::nullopt, std::nullopt},
        {HotkeyAction::Recenter, std::nullopt, std::nullopt},
    };
    const hotkey::GlobalHotKeys defaults = default_global_hotkeys();
    // A null entry for each unbound action, as the stored file has them.
    EXPECT_EQ(defaults.hotkeys.size(), std::size(cases));
    EXPECT_EQ(defaults.mouse_shortcuts.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(hotkey::kHotkeyActionNames[static_cast<std::size_t>(c.action)]);
        ASSERT_TRUE(defaults.hotkeys.contains(c.action));
        ASSERT_TRUE(defaults.mouse_shortcuts.contains(c.action));
        EXPECT_EQ(defaults.hotkeys.at(c.action), c.keys);
        EXPECT_EQ(defaults.mouse_shortcuts.at(c.action), c.button);
    }
}

TEST(KeyToKeycode, NamedKeysMapToEngineKeys) {
    const std::vector<std::pair<NamedKey, KeyCode>> renames = {
        {NamedKey::Alt, KeyCode::AltLeft},
        {NamedKey::AltGr, KeyCode::AltRight},
        {NamedKey::MetaLeft, KeyCode::SuperLeft},
        {NamedKey::MetaRight, KeyCode::SuperRight},
        {NamedKey::Return, KeyCode::Enter},
        {NamedKey::UpArrow, KeyCode::ArrowUp},
        {NamedKey::Num0, KeyCode::Digit0},
        {NamedKey::Num9, KeyCode::Digit9},
        {NamedKey::Kp0, KeyCode::Numpad0},
        {NamedKey::Kp9, KeyCode::Numpad9},
        {NamedKey::KpReturn, KeyCode::NumpadEnter},
        {NamedKey::KpMinus, KeyCode::NumpadSubtract},
        {NamedKey::Dot, KeyCode::Period},
        {NamedKey::SemiColon, KeyCode::Semicolon},
        {NamedKey::BackQuote, KeyCode::Backquote},
        {NamedKey::VolumeMute, KeyCode::AudioVolumeMute},
        {NamedKey::Function, KeyCode::Fn},
        {NamedKey::Apps, KeyCode::ContextMenu},
        {NamedKey::Cancel, KeyCode::Abort},
        {NamedKey::Clear, KeyCode::NumpadClear},
        {NamedKey::Kana, KeyCode::KanaMode},
        {NamedKey::Hangul, KeyCode::Lang1},
        {NamedKey::Junja, KeyCode::NonConvert},
        {NamedKey::Final, KeyCode::NonConvert},
        {NamedKey::Hanja, KeyCode::Lang2},
        {NamedKey::Hanji, KeyCode::Lang2},
        {NamedKey::Print, KeyCode::PrintScreen},
        {NamedKey::PrintScreen, KeyCode::PrintScreen},
        {NamedKey::KeyE, KeyCode::KeyE},
        {NamedKey::F24, KeyCode::F24},
        {NamedKey::Sleep, KeyCode::Sleep},
        {NamedKey::IntlYen, KeyCode::IntlYen},
    };
    for (const auto& [hook, engine_key] : renames)
        EXPECT_EQ(key_to_keycode(hook), KeyId{engine_key}) << tapix::named_key_name(hook);
    std::size_t mapped = 0;
    for (std::size_t i = 0; i < tapix::kNamedKeyCount; ++i) {
        const auto key = static_cast<NamedKey>(i);
        auto code = key_to_keycode(key);
        if (key == NamedKey::Execute || key == NamedKey::Separator) {
            EXPECT_FALSE(code) << tapix::named_key_name(key);
            continue;
        }
        ASSERT_TRUE(code) << tapix::named_key_name(key);
        ++mapped;
    }
    EXPECT_EQ(mapped, tapix::kNamedKeyCount - 2);
    EXPECT_FALSE(key_to_keycode(tapix::HookKey::unknown(0x0D)));
    EXPECT_FALSE(key_to_keycode(tapix::HookKey::raw_key({tapix::RawKind::WinVirtualKeycode, 0x41})));
}

TEST(ForwardHookEvent, KeysAndButtonsGoMovesAndWheelsDoNot) {
    auto [tx, rx] = base::unbounded<HookInput>();
    auto event = [](tapix::InputEventKind k) { return tapix::HookEvent{k, {}, 0, 0, 0}; };
    forward_hook_event(event(tapix::KeyPress{NamedKey::KpReturn}), tx);
    forward_hook_event(event(tapix::MouseMove{3, 4}), tx);
    forward_hook_event(event(tapix::Wheel{0, 1}), tx);
    forward_hook_event(event(tapix::KeyRelease{tapix::HookKey::unknown(7)}), tx);
    forward_hook_event(event(tapix::ButtonRelease{{base::HookButton::Kind::Unknown, 2}}), tx);
    std::vector<HookInput> got;
    while (auto r = rx.try_recv()) got.push_back(*r);
    EXPECT_EQ(got, (std::vector<HookInput>{
                       {HookInputState::Pressed, KeyId{KeyCode::NumpadEnter}},
                       {HookInputState::Released, base::HookButton{base::HookButton::Kind::Unknown, 2}},
                   }));
    // A closed queue loses the record quietly.
    rx.close();
    forward_hook_event(event(tapix::KeyPress{NamedKey::KeyA}), tx);
}

// A binding with a key the keyboard's map lacks can never fire: it says so once, naming the
// hotkey and not the key, and again only after the map or the binding changed and it is still so.
TEST_F(Hotkeys, ABindingWithAKeyTheKeymapLacksSaysSoOnceWithoutNamingTheKey) {
    hooks->missing = {NamedKey::MetaLeft};
    start();
    auto notices = [&] {
        std::size_t n = 0;
        for (const auto& record : logs->records()) {
            EXPECT_EQ(record.message.find("Super"), std::string::npos) << record.message;
            EXPECT_EQ(record.message.find("Meta"), std::string::npos) << record.message;
            n += record.message.find("BackToArSpace hotkey stays inactive") != std::string::npos ? 1u : 0u;
        }
        return n;
    };
    for (int i = 0; i < 5; ++i) app->update();
    EXPECT_EQ(notices(), 1u);

    hooks->change_keymap({NamedKey::MetaLeft});  // another map, still without the key
    for (int i = 0; i < 3; ++i) app->update();
    EXPECT_EQ(notices(), 1u) << "it is still the same binding, already told";

    hooks->change_keymap({});  // the key is back
    for (int i = 0; i < 3; ++i) app->update();
    EXPECT_EQ(run({press(NamedKey::MetaLeft), press(NamedKey::KeyE)}),
              std::vector{HotkeyAction::BackToArSpace});
    (void)run({release(NamedKey::KeyE), release(NamedKey::MetaLeft)});

    hooks->change_keymap({NamedKey::KeyE});  // gone again, with another key
    for (int i = 0; i < 3; ++i) app->update();
    EXPECT_EQ(notices(), 2u);
    // A binding without the missing key is not reported.
    bindings().hotkeys[HotkeyAction::Recenter] = std::vector<base::KeyId>{base::KeyCode::KeyR};
    for (int i = 0; i < 3; ++i) app->update();
    EXPECT_EQ(notices(), 2u);
}

}  // namespace
