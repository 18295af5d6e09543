#pragma once
// Global hotkeys: a thread of its own hooks the whole desktop's keyboard and mouse (whichever
// window has the focus) and queues every key and button press and release; on the frame loop
// the configured combinations and buttons are recognised and carried out.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "base/keys.hpp"
#include "base/result.hpp"
#include "engine/app.hpp"
#include "engine/system.hpp"
#include "engine/ui.hpp"
#include "engine/window.hpp"
#include "lodex/persistent.hpp"
#include "records/messages.hpp"
#include "skydeck/data/global_hotkeys.hpp"
#include "tapix/tapix.hpp"

namespace skydeck::input {

struct HotKeyEvent {
    hotkey::HotkeyAction action;
};

using GlobalHotKeysPersistent = lodex::Persistent<hotkey::GlobalHotKeys>;

// BackToArSpace on SuperLeft+KeyE and the middle button; the other two without keys or button.
hotkey::GlobalHotKeys default_global_hotkeys();

// What crosses from the hook thread to the frame loop.
enum class HookInputState : std::uint8_t { Pressed, Released };
using HookInputKind = std::variant<base::KeyId, base::HookButton>;  // Key or Mouse
struct HookInput {
    HookInputState state = HookInputState::Pressed;
    HookInputKind input;
    bool operator==(const HookInput&) const = default;
};

// The engine key of a hook key; none for Execute, Separator, Unknown and raw keys.
std::optional<base::KeyId> key_to_keycode(const tapix::HookKey& key);

// Runs on the hook thread, inside the system's input path: converts and queues key and button
// events without waiting; everything else is dropped. A key without an engine key is dropped
// without a word (key presses are never logged).
void forward_hook_event(const tapix::HookEvent& event, base::Sender<HookInput>& sender);

// How the hook thread listens and how it is told to stop. Inserted before the plugin is built
// it replaces the system hooks (tests); without it the plugin uses tapix.
struct HookListener {
    std::function<base::Result<void, tapix::HookListenError>(tapix::HookCallback,
                                                             const std::vector<tapix::HookKind>&)>
        listen;
    std::function<bool()> stop;
    // Whether the keyboard has a key, and a count that moves when its map changes; without them
    // every key counts as there.
    std::function<bool(const tapix::HookKey&)> is_on_keymap;
    std::function<std::uint64_t()> keymap_generation;
};

// Hooks nothing and serves until stopped: for compositions that must not see the desktop's input.
HookListener inert_hook_listener();

// The hook thread: started once, stopped and joined when its owner goes (the app ends).
class HookThread {
  public:
    HookThread(HookListener listener, base::Sender<HookInput> sender);
    ~HookThread();
    HookThread(const HookThread&) = delete;
    HookThread& operator=(const HookThread&) = delete;
    bool finished() const { return finished_.load(); }

  private:
    HookListener listener_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// The receiving end of the hook thread's queue, and the thread itself.
struct HotkeysManager {
    base::Receiver<HookInput> receiver;
    std::shared_ptr<HookThread> thread;
    HookListener listener;  // its keyboard-map queries
};

// Start-up: creates the queue, queues the HotkeysManager and starts the hook thread.
void init_hotkeys(engine::Commands commands, engine::Option<engine::Res<HookListener>> listener);
// The thread's body: listens with [Keyboard, Mouse] until stopped; a failure prints "Error: ...".
void run_hotkey_listener(const HookListener& listener, base::Sender<HookInput> sender);

// The hook keys that give an engine key (several for some, none for others).
std::vector<tapix::HookKey> hook_keys_of(const base::KeyId& key);

// What the hotkey bindings were last checked against: the bindings and the keyboard map's count.
struct KeymapCheck {
    std::optional<hotkey::GlobalHotKeys> bindings;
    std::uint64_t generation = 0;
    std::vector<hotkey::HotkeyAction> inactive;  // told already
};
// When the bindings or the keyboard map change: a binding with a key the keyboard does not have
// can never fire; it says so once, naming the action, never the key.
void check_hotkeys_against_keymap(engine::Local<KeymapCheck> check,
                                  engine::Res<GlobalHotKeysPersistent> bindings,
                                  engine::Res<HotkeysManager> manager);

// Drains the queue, keeps the held keys and writes a HotKeyEvent for each binding matched. While
// the menu wants input nothing is matched: a hotkey pressed then is dropped, never carried out
// later, and the held keys still follow every press and release.
void listen_for_hotkeys(engine::Local<std::vector<base::KeyId>> held, engine::ResMut<HotkeysManager> manager,
                        engine::Res<GlobalHotKeysPersistent> bindings,
                        engine::MessageWriter<HotKeyEvent> events,
                        engine::Option<engine::Res<engine::UiPassWants>> wants);

// Carries out the recognised hotkeys (Recenter itself is done by the recentering system).
void hot_key_system(engine::MessageReader<HotKeyEvent> events,
                    engine::Query<engine::Window&, engine::With<engine::PrimaryWindow>> windows,
                    engine::MessageWriter<records::ClientMessage> client_messages);

// Opens "global_keybindings", registers HotKeyEvent, starts the hook thread at start-up.
struct HotkeyPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::input
