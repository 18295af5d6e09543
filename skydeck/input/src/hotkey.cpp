#include "skydeck/input/hotkey.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "base/fatal.hpp"
#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/persistent_init.hpp"
#include "skydeck/input/ui_state.hpp"

namespace skydeck::input {

using base::KeyCode;
using base::KeyId;
using tapix::NamedKey;

namespace {

constexpr std::string_view kTarget = "skydeck::input::hotkey";

// Hook keys whose engine key has another name; the rest share their name.
std::optional<KeyCode> renamed(NamedKey key) {
    switch (key) {
        case NamedKey::Alt: return KeyCode::AltLeft;
        case NamedKey::AltGr: return KeyCode::AltRight;
        case NamedKey::DownArrow: return KeyCode::ArrowDown;
        case NamedKey::LeftArrow: return KeyCode::ArrowLeft;
        case NamedKey::RightArrow: return KeyCode::ArrowRight;
        case NamedKey::UpArrow: return KeyCode::ArrowUp;
        case NamedKey::MetaLeft: return KeyCode::SuperLeft;
        case NamedKey::MetaRight: return KeyCode::SuperRight;
        case NamedKey::Return: return KeyCode::Enter;
        case NamedKey::BackQuote: return KeyCode::Backquote;
        case NamedKey::Num0: return KeyCode::Digit0;
        case NamedKey::Num1: return KeyCode::Digit1;
        case NamedKey::Num2: return KeyCode::Digit2;
        case NamedKey::Num3: return KeyCode::Digit3;
        case NamedKey::Num4: return KeyCode::Digit4;
        case NamedKey::Num5: return KeyCode::Digit5;
        case NamedKey::Num6: return KeyCode::Digit6;
        case NamedKey::Num7: return KeyCode::Digit7;
        case NamedKey::Num8: return KeyCode::Digit8;
        case NamedKey::Num9: return KeyCode::Digit9;
        case NamedKey::LeftBracket: return KeyCode::BracketLeft;
        case NamedKey::RightBracket: return KeyCode::BracketRight;
        case NamedKey::SemiColon: return KeyCode::Semicolon;
        case NamedKey::BackSlash: return KeyCode::Backslash;
        case NamedKey::Dot: return KeyCode::Period;
        case NamedKey::KpReturn: return KeyCode::NumpadEnter;
        case NamedKey::KpMinus: return KeyCode::NumpadSubtract;
        case NamedKey::KpPlus: return KeyCode::NumpadAdd;
        case NamedKey::KpMultiply: return KeyCode::NumpadMultiply;
        case NamedKey::KpDivide: return KeyCode::NumpadDivide;
        case NamedKey::KpDecimal: return KeyCode::NumpadDecimal;
        case NamedKey::KpEqual: return KeyCode::NumpadEqual;
        case NamedKey::KpComma: return KeyCode::NumpadComma;
        case NamedKey::Kp0: return KeyCode::Numpad0;
        case NamedKey::Kp1: return KeyCode::Numpad1;
        case NamedKey::Kp2: return KeyCode::Numpad2;
        case NamedKey::Kp3: return KeyCode::Numpad3;
        case NamedKey::Kp4: return KeyCode::Numpad4;
        case NamedKey::Kp5: return KeyCode::Numpad5;
        case NamedKey::Kp6: return KeyCode::Numpad6;
        case NamedKey::Kp7: return KeyCode::Numpad7;
        case NamedKey::Kp8: return KeyCode::Numpad8;
        case NamedKey::Kp9: return KeyCode::Numpad9;
        case NamedKey::VolumeUp: return KeyCode::AudioVolumeUp;
        case NamedKey::VolumeDown: return KeyCode::AudioVolumeDown;
        case NamedKey::VolumeMute: return KeyCode::AudioVolumeMute;
        case NamedKey::Function: return KeyCode::Fn;
        case NamedKey::Apps: return KeyCode::ContextMenu;
        case NamedKey::Cancel: return KeyCode::Abort;
        case NamedKey::Clear: return KeyCode::NumpadClear;
        case NamedKey::Kana: return KeyCode::KanaMode;
        case NamedKey::Hangul: return KeyCode::Lang1;
        case NamedKey::Junja:
        case NamedKey::Final: return KeyCode::NonConvert;
        case NamedKey::Hanja:
        case NamedKey::Hanji: return KeyCode::Lang2;
        case NamedKey::Print: return KeyCode::PrintScreen;
        default: return std::nullopt;
    }
}

template <class Kind>
HookInput input_of(HookInputState state, Kind kind) {
    return HookInput{state, HookInputKind{std::move(kind)}};
}

// The default bindings of a row of the actions' table: a row without keys has no combination.
std::optional<std::vector<KeyId>> default_keys(std::initializer_list<KeyCode> keys) {
    if (keys.size() == 0) return std::nullopt;
    return std::vector<KeyId>(keys.begin(), keys.end());
}
struct NoButtonTag {};
constexpr NoButtonTag NoButton;
std::optional<base::HookButton> default_button(base::HookButton::Kind kind) {
    return base::HookButton{kind};
}
std::optional<base::HookButton> default_button(NoButtonTag) {
    return std::nullopt;
}

}  // namespace

hotkey::GlobalHotKeys default_global_hotkeys() {
    using hotkey::HotkeyAction;
    hotkey::GlobalHotKeys h;
#define NV_HOTKEY_ACTION(action, label, description, button, ...) \
    h.hotkeys[HotkeyAction::action] = [] {                        \
        using enum base::KeyCode;                                 \
        return default_keys({__VA_ARGS__});                       \
    }();                                                          \
    h.mouse_shortcuts[HotkeyAction::action] = [] {                \
        using enum base::HookButton::Kind;                        \
        return default_button(button);                            \
    }();
#include "skydeck/data/hotkey_actions.def"
#undef NV_HOTKEY_ACTION
    return h;
}

std::optional<KeyId> key_to_keycode(const tapix::HookKey& key) {
    if (!key.is_named()) return std::nullopt;
    if (key.named == NamedKey::Execute || key.named == NamedKey::Separator) return std::nullopt;
    if (auto code = renamed(key.named)) return KeyId{*code};
    if (auto code = base::key_code_from_name(tapix::named_key_name(key.named))) return KeyId{*code};
    return std::nullopt;
}

void forward_hook_event(const tapix::HookEvent& event, base::Sender<HookInput>& sender) {
    auto key = [&](HookInputState state, const tapix::HookKey& k) {
        if (auto code = key_to_keycode(k)) (void)sender.try_send(input_of(state, *code));
    };
    auto button = [&](HookInputState state, const base::HookButton& b) {
        (void)sender.try_send(input_of(state, b));
    };
    if (const auto* p = std::get_if<tapix::KeyPress>(&event.kind))
        key(HookInputState::Pressed, p->key);
    else if (const auto* r = std::get_if<tapix::KeyRelease>(&event.kind))
        key(HookInputState::Released, r->key);
    else if (const auto* bp = std::get_if<tapix::ButtonPress>(&event.kind))
        button(HookInputState::Pressed, bp->button);
    else if (const auto* br = std::get_if<tapix::ButtonRelease>(&event.kind))
        button(HookInputState::Released, br->button);
}

void run_hotkey_listener(const HookListener& listener, base::Sender<HookInput> sender) {
    // The callback owns the sending end; the library keeps it in its slot.
    auto result = listener.listen(
        [sender = std::move(sender)](tapix::HookEvent event) mutable { forward_hook_event(event, sender); },
        {tapix::HookKind::Keyboard, tapix::HookKind::Mouse});
    if (!result) base::out::line("Error: {}", tapix::to_string(result.error()));
}

HookListener inert_hook_listener() {
    struct State {
        std::mutex mutex;
        std::condition_variable stopped;
        bool serving = false;
        bool stop = false;
    };
    auto state = std::make_shared<State>();
    return HookListener{[state](const tapix::HookCallback&, const std::vector<tapix::HookKind>&) {
                            std::unique_lock lock(state->mutex);
                            state->serving = true;
                            state->stopped.wait(lock, [&] { return state->stop; });
                            state->serving = false;
                            state->stop = false;
                            return base::Result<void, tapix::HookListenError>{};
                        },
                        [state] {
                            std::lock_guard lock(state->mutex);
                            if (!state->serving) return false;
                            state->stop = true;
                            state->stopped.notify_all();
                            return true;
                        },
                        {},
                        {}};
}

HookThread::HookThread(HookListener listener, base::Sender<HookInput> sender)
    : listener_(std::move(listener)) {
    try {
        thread_ = std::thread([this, sender = std::move(sender)]() mutable {
            run_hotkey_listener(listener_, std::move(sender));
            finished_.store(true);
        });
    } catch (const std::system_error&) {
        base::fatal("failed to spawn thread");
    }
}

HookThread::~HookThread() {
    if (!thread_.joinable()) return;
    // A stop that comes before the hooks are served is missed: ask until the thread is done.
    while (!finished_.load()) {
        if (listener_.stop) listener_.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread_.join();
}

void init_hotkeys(engine::Commands commands, engine::Option<engine::Res<HookListener>> listener) {
    auto [sender, receiver] = base::unbounded<HookInput>();
    HookListener hooks = listener ? *listener
                                  : HookListener{tapix::listen, tapix::stop_listening, tapix::is_on_keymap,
                                                 tapix::keymap_generation};
    base::log::info(kTarget, "Starting to listen for middle button clicks");
    auto thread = std::make_shared<HookThread>(hooks, std::move(sender));
    commands.insert_resource(HotkeysManager{std::move(receiver), std::move(thread), std::move(hooks)});
}

std::vector<tapix::HookKey> hook_keys_of(const KeyId& key) {
    std::vector<tapix::HookKey> out;
    for (std::size_t i = 0; i < tapix::kNamedKeyCount; ++i) {
        const tapix::HookKey hook(static_cast<NamedKey>(i));
        if (key_to_keycode(hook) == key) out.push_back(hook);
    }
    return out;
}

void check_hotkeys_against_keymap(engine::Local<KeymapCheck> check,
                                  engine::Res<GlobalHotKeysPersistent> bindings,
                                  engine::Res<HotkeysManager> manager) {
    const HookListener& hooks = manager->listener;
    if (!hooks.is_on_keymap) return;
    const std::uint64_t generation = hooks.keymap_generation ? hooks.keymap_generation() : 0;
    if (check->bindings == bindings->get() && check->generation == generation) return;
    check->bindings = bindings->get();
    check->generation = generation;
    std::vector<hotkey::HotkeyAction> inactive;
    for (const auto& [action, keys] : bindings->get().hotkeys) {
        if (!keys) continue;
        const bool reachable = std::all_of(keys->begin(), keys->end(), [&](const KeyId& key) {
            const auto hooks_of = hook_keys_of(key);
            return std::any_of(hooks_of.begin(), hooks_of.end(), hooks.is_on_keymap);
        });
        if (reachable) continue;
        inactive.push_back(action);
        if (std::find(check->inactive.begin(), check->inactive.end(), action) == check->inactive.end())
            base::log::info(kTarget, "The {} hotkey stays inactive: a key it needs is not on the keyboard",
                            hotkey::kHotkeyActionNames[static_cast<std::size_t>(action)]);
    }
    check->inactive = std::move(inactive);
}

void listen_for_hotkeys(engine::Local<std::vector<KeyId>> held, engine::ResMut<HotkeysManager> manager,
                        engine::Res<GlobalHotKeysPersistent> bindings,
                        engine::MessageWriter<HotKeyEvent> events,
                        engine::Option<engine::Res<engine::UiPassWants>> wants) {
    const bool blocked = should_block_input(wants);
    std::vector<KeyId>& keys = *held;
    while (auto record = manager->receiver.try_recv()) {
        const HookInput& in = *record;
        if (const auto* code = std::get_if<KeyId>(&in.input)) {
            if (in.state == HookInputState::Released) {
                std::erase(keys, *code);
                continue;
            }
            if (std::find(keys.begin(), keys.end(), *code) != keys.end()) continue;  // auto-repeat
            keys.push_back(*code);
            if (blocked) continue;
            const std::unordered_set<KeyId> held_set(keys.begin(), keys.end());
            for (const auto& [action, combination] : bindings->get().hotkeys) {
                if (!combination) continue;
                const std::unordered_set<KeyId> wanted(combination->begin(), combination->end());
                if (wanted == held_set) events.write(HotKeyEvent{action});
            }
        } else if (in.state == HookInputState::Pressed && !blocked) {
            const auto& b = std::get<base::HookButton>(in.input);
            for (const auto& [action, shortcut] : bindings->get().mouse_shortcuts)
                if (shortcut && *shortcut == b) events.write(HotKeyEvent{action});
        }
    }
}

void hot_key_system(engine::MessageReader<HotKeyEvent> events,
                    engine::Query<engine::Window&, engine::With<engine::PrimaryWindow>> windows,
                    engine::MessageWriter<records::ClientMessage> client_messages) {
    using hotkey::HotkeyAction;
    for (const HotKeyEvent& event : events.read()) {
        switch (event.action) {
            case HotkeyAction::BackToArSpace: {
                base::out::line("Hotkey: Back to AR space");
                auto window = windows.single();
                if (!window) break;
                engine::Window& w = *window;
                // The centre in logical pixels, stored in physical ones; focusing the window
                // brings the system cursor into it.
                const double scale = w.resolution.effective_scale();
                const glm::dvec2 centre =
                    glm::dvec2(w.resolution.physical_width, w.resolution.physical_height) / scale * 0.5;
                w.cursor_position = centre * scale;
                w.focused = true;
                break;
            }
            case HotkeyAction::BringAppToCurrentDisplay:
                base::out::line("Hotkey: Bring app to current display");
                client_messages.write(
                    records::ClientMessage::of(records::ClientMessage::Kind::BringAppToCurrentDisplay));
                break;
            case HotkeyAction::Recenter: base::out::line("Hotkey: Recenter"); break;
        }
    }
}

void HotkeyPlugin::build(engine::App& app) {
    using namespace engine;
    app.insert_resource(common_qov::init_persistent("global_keybindings", default_global_hotkeys()));
    app.add_message<HotKeyEvent>().add_message<records::ClientMessage>();
    app.add_systems(Startup, init_hotkeys);
    // The queue is drained in every frame, so that nothing waits in it for the menu to let go.
    app.add_systems(Update, system(listen_for_hotkeys).run_if(resource_exists<HotkeysManager>()));
    app.add_systems(
        Update,
        system(hot_key_system).run_if(and_(resource_exists<HotkeysManager>(), not_(should_block_input))));
    app.add_systems(Update, system(check_hotkeys_against_keymap).run_if(resource_exists<HotkeysManager>()));
}

}  // namespace skydeck::input
