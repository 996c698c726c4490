#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "os/input.h"
#include "os/windows.h"

namespace qm::os {

class DesktopClock;
class SimulatedMonitors;
class SimulatedWindows;

// What the system itself does with the input it sees.
enum class SystemReaction {
  kStartMenu,         // the Windows key pressed and released with nothing else between
  kMenuMode,          // Alt pressed and released alone: the foreground window's menu bar
  kClipboardHistory,  // Explorer's Win+V: the system's clipboard history opens
};

// A key message the foreground program's thread received.
struct DeliveredKey {
  Hwnd window = 0;
  std::uint32_t message = 0;
  std::uint32_t vk = 0;
  bool injected = false;
};

// The input pipeline of the simulated desktop. Every event (the user's, or a batch of the
// program's SendInput) goes through it one at a time: the low-level hooks, newest first, each on
// the thread that installed it and each given the system's time-out; then, unless a hook
// swallowed it, the key state, the hotkey table, the system's own reactions (a lone Windows
// key, a lone Alt) and the foreground window's thread.
class SimulatedInput final : public Input {
 public:
  // The system waits this long for a low-level hook (the most LowLevelHooksTimeout may give).
  static constexpr std::chrono::milliseconds kHookTimeout{1000};

  SimulatedInput(DesktopClock& clock, SimulatedWindows& windows, SimulatedMonitors& monitors,
                 std::uint32_t own_process_id);
  ~SimulatedInput() override;
  SimulatedInput(const SimulatedInput&) = delete;
  SimulatedInput& operator=(const SimulatedInput&) = delete;

  std::expected<void, std::uint32_t> register_hot_key(Hwnd window, int id, std::uint32_t modifiers,
                                                      std::uint32_t vk) override;
  std::expected<void, std::uint32_t> unregister_hot_key(Hwnd window, int id) override;
  std::expected<HookHandle, std::uint32_t> set_windows_hook_ex(int id_hook, LowLevelHookProc proc, std::uint64_t module,
                                                               std::uint32_t thread_id) override;
  std::expected<void, std::uint32_t> unhook_windows_hook_ex(HookHandle hook) override;
  std::int64_t call_next_hook_ex(HookHandle hook, int code, std::uint64_t message) override;
  std::int16_t get_async_key_state(int vk) const override;
  std::int16_t get_key_state(int vk) const override;
  std::uint32_t send_input(std::span<const InputRecord> inputs, int record_size) override;
  bool set_cursor_pos(Point point) override;
  std::expected<std::uint32_t, std::uint32_t> keyboard_delay() const override;
  void hold_keyboard(bool held) override;
  std::uint64_t get_keyboard_layout(std::uint32_t thread_id) const override;
  std::vector<std::uint64_t> get_keyboard_layout_list() const override;
  ToUnicodeResult to_unicode_ex(std::uint32_t vk, std::uint32_t scan, std::span<const std::uint8_t, 256> state,
                                int capacity, std::uint32_t flags, std::uint64_t layout) const override;
  std::uint32_t map_virtual_key_ex(std::uint32_t code, std::uint32_t map_type, std::uint64_t layout) const override;

  // Keyboard layouts: every thread types with the default layout (US English) unless given its
  // own; the user's keys are read with the layout of the foreground window's thread. A layout
  // given to the desktop or a thread is installed, after those installed before.
  void set_default_layout(std::uint64_t layout);
  void set_thread_layout(std::uint32_t thread_id, std::uint64_t layout);
  // The user's list of installed layouts, replaced (empty: the system lists none).
  void set_installed_layouts(std::vector<std::uint64_t> layouts);

  // The user. Times are the desktop's tick count at the moment of the event.
  void key_down(std::uint32_t vk);
  void key_up(std::uint32_t vk);
  // The key held long enough for `count` auto-repeated key-downs.
  void key_repeat(std::uint32_t vk, int count);
  void press(std::uint32_t vk);
  // "Holds Win and presses V": the held keys go down in order, the key is pressed, and the held
  // keys come up in reverse order.
  void press_chord(std::initializer_list<std::uint32_t> held, std::uint32_t vk);
  // The user types text (UTF-8) on the foreground thread's layout: Shift or AltGr (left Ctrl and
  // right Alt) held where the character needs them, a dead key first for an accented character
  // the layout has no key for, Enter for a line break. Characters the layout cannot type are
  // skipped.
  void type_text(std::string_view text);
  // What a window of another program received as characters (WM_CHAR), as UTF-8.
  std::string text_received(Hwnd foreign_window) const;
  // Another program's window (or one inside it) that pastes at its caret on Ctrl+V, as editors
  // do: each Ctrl+V key-down it receives (Ctrl held, Alt not) reads the clipboard's text at that
  // moment through `read_text` (none: nothing to paste) and appends it to what it pasted.
  void paste_on_ctrl_v(Hwnd foreign_window, std::function<std::optional<std::string>()> read_text);
  // What that window pasted, in order, as UTF-8.
  std::string text_pasted(Hwnd foreign_window) const;
  // The mouse moves and its buttons: a window of the program under the cursor is posted
  // WM_MOUSEMOVE and the button messages (the point in its client coordinates in lParam, the
  // buttons held in wParam).
  void move_mouse(Point to);
  void mouse_button(std::uint32_t button_vk, bool down);
  void click(Point at);

  // Other programs and the system. A hotkey of a program outside (Explorer's Win+V): `on_press`
  // runs in place of a WM_HOTKEY. It goes with the owner's window.
  std::expected<void, std::uint32_t> register_system_hot_key(Hwnd owner, int id, std::uint32_t modifiers,
                                                             std::uint32_t vk, std::function<void()> on_press);
  void note_reaction(SystemReaction reaction);
  // The system takes at most `limit` events of each following batch (none: all of them).
  void set_injection_limit(std::optional<std::uint32_t> limit);
  // The keyboard delay setting; none makes reading it fail.
  void set_keyboard_delay(std::optional<std::uint32_t> delay);
  void set_hook_timeout(std::chrono::milliseconds timeout);
  // Makes every following SetWindowsHookExW fail with `error` until cleared.
  void set_hook_failure(std::optional<std::uint32_t> error);

  // A real desktop's hotkey table beside the desktop's: a chord the program registers must also
  // be had there (`grab` answers the system's error when it is taken), and goes there again when
  // the program lets go of it or its window goes (`release`, which must not block). Both run
  // outside the facility's lock.
  struct DesktopHotkeys {
    std::function<std::expected<void, std::uint32_t>(std::uint32_t modifiers, std::uint32_t vk)> grab;
    std::function<void(std::uint32_t modifiers, std::uint32_t vk)> release;
  };
  void set_desktop_hotkeys(DesktopHotkeys hotkeys);
  // Runs after each batch of the program's synthetic input with the keyboard events the system
  // took, outside the facility's lock: a driver of a real desktop plays them there.
  void set_injection_observer(std::function<void(std::span<const KeyboardInput>)> observer);
  // Runs at each change of the keyboard's hold (see hold_keyboard), on the calling thread, which
  // may be a hook's: it must not block.
  void set_keyboard_hold_observer(std::function<void(bool held)> observer);
  bool keyboard_held() const;

  // Observing. A long run of the program over this desktop keeps only the newest
  // kObservationLimit of each record, so that the record never grows without bound.
  static constexpr std::size_t kObservationLimit = 4096;
  std::vector<SystemReaction> reactions() const;
  std::vector<DeliveredKey> delivered() const;
  // The events the program synthesised, as the system took them.
  std::vector<KeyboardInput> injected_keys() const;
  std::size_t installed_hooks() const;
  // The threads the installed hooks run on, newest first.
  std::vector<std::uint32_t> hook_threads() const;
  // Whether any program holds the chord.
  bool chord_registered(std::uint32_t modifiers, std::uint32_t vk) const;
  void clear_observations();

  struct Hook;
  struct HotkeyEntry;

 private:
  struct KeyEvent {
    std::uint32_t vk = 0;
    std::uint32_t scan = 0;
    bool up = false;
    bool extended = false;
    std::uint32_t time = 0;
    std::uint64_t extra_info = 0;
    bool injected = false;
    std::uint32_t sender_process = 0;
  };
  struct MouseEvent {
    std::uint32_t message = 0;
    Point pt;
    std::uint32_t mouse_data = 0;
    std::uint32_t time = 0;
    std::uint64_t extra_info = 0;
    bool injected = false;
    std::uint32_t sender_process = 0;
  };

  // The pipeline; the caller holds pipeline_.
  void process_key(const KeyEvent& event);
  void process_mouse(const MouseEvent& event);
  void post_mouse_message(std::uint32_t message, Point pt);
  bool swallowed_by_hooks(bool keyboard, std::uint64_t message, const KbdLlHookStruct* key,
                          const MsLlHookStruct* mouse);
  std::optional<std::function<void()>> hotkey_for(std::uint32_t vk, bool repeat);
  void deliver(const KeyEvent& event, std::uint32_t message, bool was_down);
  void user_key(std::uint32_t vk, bool up);
  std::uint64_t layout_of_thread_locked(std::uint32_t thread_id) const;
  void install_layout_locked(std::uint64_t layout);
  std::uint64_t foreground_layout() const;
  std::uint32_t scan_of(std::uint32_t vk, std::uint64_t layout) const;
  // The characters a key-down gives the thread, composing with the thread's waiting dead key.
  struct CharMessage {
    std::uint32_t message = 0;  // WM_CHAR or WM_DEADCHAR
    char16_t c = 0;
  };
  struct Untranslated {
    Hwnd window = 0;
    std::uint64_t vk = 0;
    std::int64_t lparam = 0;
    std::vector<CharMessage> chars;
  };
  std::vector<CharMessage> chars_of_key(std::uint32_t thread_id, std::uint32_t vk, std::uint32_t scan);
  bool translate(const Msg& msg);
  bool down_locked(std::uint32_t vk) const;
  std::optional<std::uint32_t> refuse_foreign_window(Hwnd window, std::uint32_t self) const;
  void purge_dead_hotkeys();
  void release_on_desktop(std::uint32_t modifiers, std::uint32_t vk) const;

  DesktopClock& clock_;
  SimulatedWindows& windows_;
  SimulatedMonitors& monitors_;
  const std::uint32_t own_process_id_;
  std::mutex pipeline_;  // one event (or batch) at a time, as the system's input thread takes them
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Hook>> hooks_;  // newest first
  std::vector<HotkeyEntry> hotkeys_;
  std::array<bool, 256> down_{};
  std::array<bool, 256> toggled_{};
  std::uint32_t lone_key_ = 0;
  std::uint64_t default_layout_;
  std::map<std::uint32_t, std::uint64_t> thread_layouts_;
  std::vector<std::uint64_t> installed_layouts_;
  std::map<std::uint32_t, char16_t> dead_keys_;  // a thread's waiting accent
  std::map<std::uint32_t, std::vector<Untranslated>> untranslated_;  // by thread of the program
  std::vector<SystemReaction> reactions_;
  std::vector<DeliveredKey> delivered_;
  std::vector<KeyboardInput> injected_;
  std::optional<std::uint32_t> injection_limit_;
  std::optional<std::uint32_t> keyboard_delay_ = 1;
  std::optional<std::uint32_t> hook_failure_;
  std::chrono::milliseconds hook_timeout_ = kHookTimeout;
  HookHandle next_hook_ = 0x10001;
  DesktopHotkeys desktop_hotkeys_;
  std::function<void(std::span<const KeyboardInput>)> injection_observer_;
  struct PastingWindow {
    std::function<std::optional<std::string>()> read_text;
    std::string pasted;
  };
  std::map<Hwnd, PastingWindow> pasting_windows_;
  mutable std::mutex hold_mutex_;  // apart from the others: the hooks hold the keyboard
  bool keyboard_held_ = false;
  std::function<void(bool)> hold_observer_;
};

}  // namespace qm::os
