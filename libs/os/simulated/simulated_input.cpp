#include "os/simulated/simulated_input.h"

#include <algorithm>

#include "base/utf16.h"
#include "os/desktop_clock.h"
#include "os/simulated/keyboard_layouts.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"

namespace qm::os {

namespace {

// Appends to an observation record; at its limit the oldest quarter goes at once, so that the
// appends stay cheap.
template <typename T>
void keep_observation(std::vector<T>& record, T entry) {
  if (record.size() >= SimulatedInput::kObservationLimit)
    record.erase(record.begin(), record.begin() + SimulatedInput::kObservationLimit / 4);
  record.push_back(std::move(entry));
}

constexpr std::uint32_t kLowFourModifiers = 0xF;
// Key-downs of a thread whose characters wait for its loop to translate them.
constexpr std::size_t kUntranslatedKept = 256;

// Keys whose events carry the extended flag.
constexpr std::array kInputExtendedKeys{0x21u, 0x22u, 0x23u, 0x24u, 0x25u, 0x26u, 0x27u, 0x28u, 0x2Du,
                                        0x2Eu, 0x5Bu, 0x5Cu, 0x5Du, 0x6Fu, 0x90u, kVkRControl, kVkRMenu};

bool input_is_extended(std::uint32_t vk) { return std::ranges::find(kInputExtendedKeys, vk) != kInputExtendedKeys.end(); }

// The hooks and the key state know the left and right modifier keys apart; a synthetic event of
// the shared code counts as the left key.
std::uint32_t input_sided(std::uint32_t vk) {
  switch (vk) {
    case kVkShift: return kVkLShift;
    case kVkControl: return kVkLControl;
    case kVkMenu: return kVkLMenu;
    default: return vk & 0xFF;
  }
}

// Window messages and hotkeys name the shared code.
std::uint32_t input_shared(std::uint32_t vk) {
  switch (vk) {
    case kVkLShift: case kVkRShift: return kVkShift;
    case kVkLControl: case kVkRControl: return kVkControl;
    case kVkLMenu: case kVkRMenu: return kVkMenu;
    default: return vk;
  }
}

bool input_is_alt(std::uint32_t vk) { return vk == kVkLMenu || vk == kVkRMenu; }
bool input_is_win(std::uint32_t vk) { return vk == kVkLWin || vk == kVkRWin; }

// Keys that give a control character on every layout.
constexpr std::array<std::pair<std::uint32_t, char16_t>, 4> kInputControlChars{
    {{kVkBack, u'\b'}, {kVkTab, u'\t'}, {kVkReturn, u'\r'}, {kVkEscape, u'\x1B'}}};

// How the user reaches one character on a layout.
struct InputStroke {
  std::uint32_t vk = 0;
  bool shift = false;
  bool altgr = false;
};

std::optional<InputStroke> input_stroke(const KeyboardLayout& layout, char16_t c, bool caps) {
  for (const LayoutKey& k : layout.keys) {
    const bool caps_shift = caps && k.caps;
    if (k.plain == c && !k.plain_dead) return InputStroke{k.vk, caps_shift, false};
    if (k.shifted == c && !k.shifted_dead) return InputStroke{k.vk, !caps_shift, false};
    if (k.altgr == c) return InputStroke{k.vk, false, true};
  }
  return std::nullopt;
}

// The dead key whose accent is `accent`.
std::optional<InputStroke> input_dead_stroke(const KeyboardLayout& layout, char16_t accent) {
  for (const LayoutKey& k : layout.keys) {
    if (k.plain_dead && k.plain == accent) return InputStroke{k.vk, false, false};
    if (k.shifted_dead && k.shifted == accent) return InputStroke{k.vk, true, false};
  }
  return std::nullopt;
}


// An accented character the layout has no key for: its dead key, then the base character.
std::optional<std::pair<InputStroke, InputStroke>> input_composed_strokes(const KeyboardLayout& layout, char16_t c,
                                                                          bool caps) {
  for (const LayoutKey& k : layout.keys) {
    const std::pair<char16_t, bool> accents[] = {{k.plain, k.plain_dead}, {k.shifted, k.shifted_dead}};
    for (auto [accent, dead] : accents) {
      if (!dead) continue;
      for (const LayoutKey& base : layout.keys)
        for (char16_t next : {base.plain, base.shifted})
          if (next != 0 && compose_accent(accent, next) == c)
            return std::pair{*input_dead_stroke(layout, accent), *input_stroke(layout, next, caps)};
    }
  }
  return std::nullopt;
}
}  // namespace

struct SimulatedInput::Hook {
  HookHandle handle = 0;
  int kind = 0;
  LowLevelHookProc proc;
  std::uint32_t thread_id = 0;
};

struct SimulatedInput::HotkeyEntry {
  Hwnd window = 0;
  std::uint32_t thread_id = 0;
  int id = 0;
  std::uint32_t modifiers = 0;  // the low four bits
  bool no_repeat = false;
  std::uint32_t vk = 0;
  std::function<void()> on_press;  // a program outside; else WM_HOTKEY
};

SimulatedInput::SimulatedInput(DesktopClock& clock, SimulatedWindows& windows, SimulatedMonitors& monitors,
                               std::uint32_t own_process_id)
    : clock_(clock),
      windows_(windows),
      monitors_(monitors),
      own_process_id_(own_process_id),
      default_layout_(kLayoutUsEnglish),
      installed_layouts_{kLayoutUsEnglish} {
  windows_.set_translator([this](const Msg& msg) { return translate(msg); });
}

SimulatedInput::~SimulatedInput() { windows_.set_translator(nullptr); }

// TranslateMessage for a key-down the program took from its queue: the characters read when the
// key went down go to the same window. Key-downs the loop took without translating are passed by.
bool SimulatedInput::translate(const Msg& msg) {
  if (msg.message != kWmKeyDown) return false;
  auto facts = windows_.snapshot(msg.hwnd);
  if (!facts) return false;
  std::vector<CharMessage> chars;
  {
    std::lock_guard lock(mutex_);
    auto& pending = untranslated_[facts->thread_id];
    auto it = std::ranges::find_if(pending, [&](const Untranslated& u) {
      return u.window == msg.hwnd && u.vk == msg.wparam && u.lparam == msg.lparam;
    });
    if (it == pending.end()) return false;
    chars = std::move(it->chars);
    pending.erase(pending.begin(), it + 1);
  }
  for (auto [char_message, c] : chars) (void)windows_.post_message(msg.hwnd, char_message, c, 1);
  return true;
}

// --- Hotkeys ---------------------------------------------------------------------------------

// A hotkey belongs to a window of the calling thread, or to the thread itself (no window).
std::optional<std::uint32_t> SimulatedInput::refuse_foreign_window(Hwnd window, std::uint32_t self) const {
  if (!window) return std::nullopt;
  auto facts = windows_.snapshot(window);
  if (!facts) return kErrorInvalidWindowHandle;
  if (facts->thread_id != self) return kErrorWindowOfOtherThread;
  return std::nullopt;
}

void SimulatedInput::purge_dead_hotkeys() {
  std::erase_if(hotkeys_, [&](const HotkeyEntry& e) {
    const bool dead = e.window ? !windows_.is_window(e.window) : !windows_.has_queue(e.thread_id);
    if (dead && !e.on_press) release_on_desktop(e.modifiers, e.vk);
    return dead;
  });
}

void SimulatedInput::release_on_desktop(std::uint32_t modifiers, std::uint32_t vk) const {
  if (desktop_hotkeys_.release) desktop_hotkeys_.release(modifiers, vk);
}

void SimulatedInput::set_desktop_hotkeys(DesktopHotkeys hotkeys) {
  std::lock_guard lock(mutex_);
  desktop_hotkeys_ = std::move(hotkeys);
}

void SimulatedInput::set_injection_observer(std::function<void(std::span<const KeyboardInput>)> observer) {
  std::lock_guard pipeline(pipeline_);
  injection_observer_ = std::move(observer);
}

void SimulatedInput::set_keyboard_hold_observer(std::function<void(bool)> observer) {
  std::lock_guard lock(hold_mutex_);
  hold_observer_ = std::move(observer);
}

// Its own lock: the hooks call it with their keys on the way, while the pipeline is held.
void SimulatedInput::hold_keyboard(bool held) {
  std::lock_guard lock(hold_mutex_);
  if (keyboard_held_ == held) return;
  keyboard_held_ = held;
  if (hold_observer_) hold_observer_(held);
}

bool SimulatedInput::keyboard_held() const {
  std::lock_guard lock(hold_mutex_);
  return keyboard_held_;
}

std::expected<void, std::uint32_t> SimulatedInput::register_hot_key(Hwnd window, int id, std::uint32_t modifiers,
                                                                    std::uint32_t vk) {
  const std::uint32_t self = current_thread_id();
  if (auto refused = refuse_foreign_window(window, self)) return std::unexpected(*refused);
  std::unique_lock lock(mutex_);
  purge_dead_hotkeys();
  const std::uint32_t chord = modifiers & kLowFourModifiers;
  for (const HotkeyEntry& e : hotkeys_) {
    const bool same_slot = e.window == window && e.id == id && (window || e.thread_id == self);
    if (same_slot || (e.modifiers == chord && e.vk == vk)) return std::unexpected(kErrorHotkeyAlreadyRegistered);
  }
  hotkeys_.push_back({window, self, id, chord, (modifiers & kModNoRepeat) != 0, vk, {}});
  if (!desktop_hotkeys_.grab) return {};
  // The entry holds the chord here while the real desktop is asked, without the lock: the driver
  // that asks it feeds keys through this facility.
  auto grab = desktop_hotkeys_.grab;
  lock.unlock();
  auto granted = grab(chord, vk);
  if (granted) return {};
  lock.lock();
  std::erase_if(hotkeys_, [&](const HotkeyEntry& e) { return e.window == window && e.id == id && e.thread_id == self; });
  return std::unexpected(granted.error());
}

std::expected<void, std::uint32_t> SimulatedInput::register_system_hot_key(Hwnd owner, int id, std::uint32_t modifiers,
                                                                           std::uint32_t vk,
                                                                           std::function<void()> on_press) {
  std::lock_guard lock(mutex_);
  purge_dead_hotkeys();
  const std::uint32_t chord = modifiers & kLowFourModifiers;
  for (const HotkeyEntry& e : hotkeys_)
    if (e.modifiers == chord && e.vk == vk) return std::unexpected(kErrorHotkeyAlreadyRegistered);
  hotkeys_.push_back({owner, 0, id, chord, (modifiers & kModNoRepeat) != 0, vk, std::move(on_press)});
  return {};
}

std::expected<void, std::uint32_t> SimulatedInput::unregister_hot_key(Hwnd window, int id) {
  const std::uint32_t self = current_thread_id();
  if (auto refused = refuse_foreign_window(window, self)) return std::unexpected(*refused);
  std::lock_guard lock(mutex_);
  auto it = std::ranges::find_if(hotkeys_, [&](const HotkeyEntry& e) {
    return e.window == window && e.id == id && !e.on_press && (window || e.thread_id == self);
  });
  if (it == hotkeys_.end()) return std::unexpected(kErrorHotkeyNotRegistered);
  release_on_desktop(it->modifiers, it->vk);
  hotkeys_.erase(it);
  return {};
}

bool SimulatedInput::chord_registered(std::uint32_t modifiers, std::uint32_t vk) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(hotkeys_, [&](const HotkeyEntry& e) {
    const bool alive = e.window ? windows_.is_window(e.window) : windows_.has_queue(e.thread_id);
    return alive && e.modifiers == (modifiers & kLowFourModifiers) && e.vk == vk;
  });
}

// The hotkey the key-down completes with the modifiers held now; what pressing it does. An
// auto-repeat of a chord registered without repeats is taken and does nothing.
std::optional<std::function<void()>> SimulatedInput::hotkey_for(std::uint32_t vk, bool repeat) {
  std::lock_guard lock(mutex_);
  purge_dead_hotkeys();
  std::uint32_t held = 0;
  if (down_locked(kVkMenu) && !input_is_alt(vk)) held |= kModAltKey;
  if (down_locked(kVkControl) && input_shared(vk) != kVkControl) held |= kModControlKey;
  if (down_locked(kVkShift) && input_shared(vk) != kVkShift) held |= kModShiftKey;
  if ((down_[kVkLWin] || down_[kVkRWin]) && !input_is_win(vk)) held |= kModWinKey;
  const std::uint32_t key = input_shared(vk);
  for (const HotkeyEntry& e : hotkeys_) {
    if (e.modifiers != held || e.vk != key) continue;
    if (repeat && e.no_repeat) return std::function<void()>{};
    if (e.on_press) return e.on_press;
    const std::uint64_t wparam = static_cast<std::uint64_t>(static_cast<std::int64_t>(e.id));
    const std::int64_t lparam = static_cast<std::int64_t>((key << 16) | e.modifiers);
    const Hwnd window = e.window;
    const std::uint32_t thread = e.thread_id;
    return std::function<void()>([this, window, thread, wparam, lparam] {
      if (window)
        (void)windows_.post_message(window, kWmHotkey, wparam, lparam);
      else
        (void)windows_.post_thread_message(thread, kWmHotkey, wparam, lparam);
    });
  }
  return std::nullopt;
}

// --- Hooks ------------------------------------------------------------------------------------

std::expected<HookHandle, std::uint32_t> SimulatedInput::set_windows_hook_ex(int id_hook, LowLevelHookProc proc,
                                                                             std::uint64_t, std::uint32_t thread_id) {
  if (id_hook != kWhKeyboardLl && id_hook != kWhMouseLl) return std::unexpected(kErrorInvalidHookFilter);
  if (thread_id != 0) return std::unexpected(kErrorGlobalOnlyHook);
  const bool keyboard_proc = std::holds_alternative<LowLevelKeyboardProc>(proc);
  if (keyboard_proc != (id_hook == kWhKeyboardLl)) return std::unexpected(kErrorInvalidParameter);
  std::lock_guard lock(mutex_);
  if (hook_failure_) return std::unexpected(*hook_failure_);
  auto hook = std::make_shared<Hook>(Hook{next_hook_, id_hook, std::move(proc), current_thread_id()});
  next_hook_ += 2;
  hooks_.insert(hooks_.begin(), hook);
  return hook->handle;
}

std::expected<void, std::uint32_t> SimulatedInput::unhook_windows_hook_ex(HookHandle hook) {
  std::lock_guard lock(mutex_);
  auto it = std::ranges::find_if(hooks_, [&](const auto& h) { return h->handle == hook; });
  if (it == hooks_.end()) return std::unexpected(kErrorInvalidHookHandle);
  hooks_.erase(it);
  return {};
}

std::int64_t SimulatedInput::call_next_hook_ex(HookHandle, int, std::uint64_t) { return 0; }

std::size_t SimulatedInput::installed_hooks() const {
  std::lock_guard lock(mutex_);
  return hooks_.size();
}

std::vector<std::uint32_t> SimulatedInput::hook_threads() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> threads;
  for (const auto& hook : hooks_) threads.push_back(hook->thread_id);
  return threads;
}

// Each hook runs on its installer's thread. One that does not answer in time, or whose thread
// is gone, is passed by; a hook whose thread ended is removed, as the system removes them.
bool SimulatedInput::swallowed_by_hooks(bool keyboard, std::uint64_t message, const KbdLlHookStruct* key,
                                        const MsLlHookStruct* mouse) {
  std::vector<std::shared_ptr<Hook>> chain;
  std::chrono::milliseconds timeout;
  {
    std::lock_guard lock(mutex_);
    for (const auto& hook : hooks_)
      if ((hook->kind == kWhKeyboardLl) == keyboard) chain.push_back(hook);
    timeout = hook_timeout_;
  }
  for (const auto& hook : chain) {
    {
      std::lock_guard lock(mutex_);
      if (std::ranges::find(hooks_, hook) == hooks_.end()) continue;  // removed meanwhile
    }
    std::function<std::int64_t()> call;
    if (keyboard)
      call = [proc = std::get<LowLevelKeyboardProc>(hook->proc), event = *key, message] {
        return proc(kHcAction, message, event);
      };
    else
      call = [proc = std::get<LowLevelMouseProc>(hook->proc), event = *mouse, message] {
        return proc(kHcAction, message, event);
      };
    auto result = windows_.system_call(hook->thread_id, std::move(call), timeout);
    if (!result && !windows_.has_queue(hook->thread_id)) {
      std::lock_guard lock(mutex_);
      std::erase(hooks_, hook);
      continue;
    }
    if (result && *result != 0) return true;
  }
  return false;
}

// --- Key state --------------------------------------------------------------------------------

bool SimulatedInput::down_locked(std::uint32_t vk) const {
  switch (vk) {
    case kVkShift: return down_[kVkLShift] || down_[kVkRShift];
    case kVkControl: return down_[kVkLControl] || down_[kVkRControl];
    case kVkMenu: return down_[kVkLMenu] || down_[kVkRMenu];
    default: return down_[vk & 0xFF];
  }
}

std::int16_t SimulatedInput::get_async_key_state(int vk) const {
  const auto key = static_cast<std::uint32_t>(vk) & 0xFF;
  if (key == kVkLButton || key == kVkRButton) {
    // A scripted pointer holds the mouse buttons (asked before this facility's lock).
    if (auto buttons = monitors_.scripted_buttons())
      return static_cast<std::int16_t>((key == kVkLButton ? buttons->left : buttons->right) ? 0x8000 : 0);
  }
  std::lock_guard lock(mutex_);
  std::uint16_t state = down_locked(key) ? 0x8000 : 0;
  if (toggled_[key]) state |= 1;
  return static_cast<std::int16_t>(state);
}

std::int16_t SimulatedInput::get_key_state(int vk) const { return get_async_key_state(vk); }

std::expected<std::uint32_t, std::uint32_t> SimulatedInput::keyboard_delay() const {
  std::lock_guard lock(mutex_);
  if (!keyboard_delay_) return std::unexpected(kErrorInvalidParameter);
  return *keyboard_delay_;
}

// --- The pipeline -----------------------------------------------------------------------------

void SimulatedInput::process_key(const KeyEvent& event) {
  const std::uint32_t vk = input_sided(event.vk);
  bool alt = false, ctrl = false, was_down = false;
  {
    std::lock_guard lock(mutex_);
    alt = down_locked(kVkMenu) || (input_is_alt(vk) && !event.up);
    ctrl = down_locked(kVkControl);
    was_down = down_[vk];
  }
  const bool sys = (alt && !ctrl) || input_shared(vk) == kVkF10;
  const std::uint32_t message = event.up ? (sys ? kWmSysKeyUp : kWmKeyUp) : (sys ? kWmSysKeyDown : kWmKeyDown);
  KbdLlHookStruct hooked{vk, event.scan, 0, event.time, event.extra_info};
  if (event.extended || input_is_extended(vk)) hooked.flags |= kLlkhfExtended;
  if (event.injected) hooked.flags |= kLlkhfInjected;
  if (alt) hooked.flags |= kLlkhfAltDown;
  if (event.up) hooked.flags |= kLlkhfUp;
  if (swallowed_by_hooks(true, message, &hooked, nullptr)) return;

  std::optional<SystemReaction> reaction;
  {
    std::lock_guard lock(mutex_);
    down_[vk] = !event.up;
    if (!event.up && !was_down && vk == kVkCapital) toggled_[vk] = !toggled_[vk];
    if (!event.up && (input_is_win(vk) || input_is_alt(vk))) {
      if (!was_down) lone_key_ = vk;
    } else if (!event.up) {
      lone_key_ = 0;
    } else if (vk == lone_key_) {
      lone_key_ = 0;
      reaction = input_is_win(vk) ? SystemReaction::kStartMenu : SystemReaction::kMenuMode;
    }
  }
  if (reaction) note_reaction(*reaction);
  if (!event.up) {
    if (auto press = hotkey_for(vk, was_down)) {
      if (*press) (*press)();
      return;
    }
  }
  deliver(event, message, was_down);
}

void SimulatedInput::deliver(const KeyEvent& event, std::uint32_t message, bool was_down) {
  const Hwnd foreground = windows_.get_foreground_window();
  auto facts = windows_.snapshot(foreground);
  if (!facts) return;
  Hwnd target = foreground;
  if (auto info = windows_.get_gui_thread_info(facts->thread_id); info && info->focus) target = info->focus;
  const std::uint32_t vk = input_shared(input_sided(event.vk));
  std::uint64_t lparam = 1 | (static_cast<std::uint64_t>(event.scan & 0xFF) << 16);
  if (event.extended || input_is_extended(input_sided(event.vk))) lparam |= 1ull << 24;
  if (message == kWmSysKeyDown || message == kWmSysKeyUp) lparam |= 1ull << 29;
  if (was_down || event.up) lparam |= 1ull << 30;
  if (event.up) lparam |= 1ull << 31;
  // The characters are read as the key goes down, with the key state of that moment: other
  // programs get them at once, the program's own windows when their loop translates the key (so
  // they wait before the key message is posted, which the loop may take at once).
  std::vector<CharMessage> chars;
  if (message == kWmKeyDown) chars = chars_of_key(facts->thread_id, input_sided(event.vk), event.scan);
  const bool foreign = facts->process_id != own_process_id_;
  if (!foreign && !chars.empty()) {
    std::lock_guard lock(mutex_);
    auto& pending = untranslated_[facts->thread_id];
    if (pending.size() >= kUntranslatedKept) pending.erase(pending.begin());
    pending.push_back({target, vk, static_cast<std::int64_t>(lparam), std::move(chars)});
  }
  (void)windows_.post_message(target, message, vk, static_cast<std::int64_t>(lparam));
  if (foreign)
    for (auto [char_message, c] : chars) (void)windows_.post_message(target, char_message, c, 1);
  windows_.note_input_received(event.injected ? event.sender_process : facts->process_id);
  std::function<std::optional<std::string>()> paste;
  {
    std::lock_guard lock(mutex_);
    keep_observation(delivered_, DeliveredKey{target, message, vk, event.injected});
    if (message == kWmKeyDown && vk == 'V' && down_locked(kVkControl) && !down_locked(kVkMenu))
      if (auto it = pasting_windows_.find(target); it != pasting_windows_.end()) paste = it->second.read_text;
  }
  // The program reads the clipboard as it handles the key, outside the facility's lock.
  if (!paste) return;
  std::optional<std::string> text = paste();
  std::lock_guard lock(mutex_);
  if (auto it = pasting_windows_.find(target); text && it != pasting_windows_.end()) it->second.pasted += *text;
}

void SimulatedInput::paste_on_ctrl_v(Hwnd foreign_window, std::function<std::optional<std::string>()> read_text) {
  std::lock_guard lock(mutex_);
  pasting_windows_[foreign_window].read_text = std::move(read_text);
}

std::string SimulatedInput::text_pasted(Hwnd foreign_window) const {
  std::lock_guard lock(mutex_);
  auto it = pasting_windows_.find(foreign_window);
  return it == pasting_windows_.end() ? std::string() : it->second.pasted;
}

void SimulatedInput::process_mouse(const MouseEvent& event) {
  MsLlHookStruct hooked{event.pt, event.mouse_data, event.injected ? kLlmhfInjected : 0, event.time, event.extra_info};
  if (swallowed_by_hooks(false, event.message, nullptr, &hooked)) return;
  monitors_.set_cursor(event.pt);
  std::uint32_t button = 0;
  bool down = false;
  switch (event.message) {
    case kWmLButtonDown: button = kVkLButton, down = true; break;
    case kWmLButtonUp: button = kVkLButton; break;
    case kWmRButtonDown: button = kVkRButton, down = true; break;
    case kWmRButtonUp: button = kVkRButton; break;
    case kWmMButtonDown: button = kVkMButton, down = true; break;
    case kWmMButtonUp: button = kVkMButton; break;
    default: break;
  }
  if (button != 0) {
    std::lock_guard lock(mutex_);
    down_[button] = down;
    lone_key_ = 0;
  }
  if (down) windows_.user_clicks(event.pt);
  if (event.message == kWmMouseMove || button != 0) post_mouse_message(event.message, event.pt);
}

void SimulatedInput::post_mouse_message(std::uint32_t message, Point pt) {
  const Hwnd hit = windows_.window_from_point(pt);
  if (hit == 0 || windows_.get_window_thread_process_id(hit).process_id != own_process_id_) return;
  const Point origin = windows_.client_to_screen(hit, {0, 0}).value_or(Point{0, 0});
  std::uint64_t held = 0;
  {
    std::lock_guard lock(mutex_);
    if (down_locked(kVkLButton)) held |= kMkLButton;
    if (down_locked(kVkRButton)) held |= kMkRButton;
    if (down_locked(kVkShift)) held |= kMkShift;
  }
  const auto x = static_cast<std::uint16_t>(pt.x - origin.x), y = static_cast<std::uint16_t>(pt.y - origin.y);
  (void)windows_.post_message(hit, message, held, static_cast<std::int64_t>(x | (static_cast<std::uint32_t>(y) << 16)));
}

bool SimulatedInput::set_cursor_pos(Point point) {
  std::lock_guard pipeline(pipeline_);
  monitors_.set_cursor(point);
  post_mouse_message(kWmMouseMove, point);
  return true;
}

std::uint32_t SimulatedInput::send_input(std::span<const InputRecord> inputs, int record_size) {
  if (record_size != kInputRecordSize) return 0;
  std::lock_guard pipeline(pipeline_);
  std::size_t taken = inputs.size();
  {
    std::lock_guard lock(mutex_);
    if (injection_limit_) taken = std::min<std::size_t>(taken, *injection_limit_);
  }
  std::vector<KeyboardInput> keys;
  for (std::size_t i = 0; i < taken; ++i) {
    const std::uint32_t time = clock_.tick_count();
    if (const auto* key = std::get_if<KeyboardInput>(&inputs[i])) {
      {
        std::lock_guard lock(mutex_);
        keep_observation(injected_, *key);
      }
      keys.push_back(*key);
      process_key({key->vk, key->scan, (key->flags & kKeyeventfKeyUp) != 0, (key->flags & kKeyeventfExtendedKey) != 0,
                   key->time ? key->time : time, key->extra_info, true, own_process_id_});
      continue;
    }
    const auto& mouse = std::get<MouseInput>(inputs[i]);
    Point at = monitors_.cursor();
    if (mouse.flags & kMouseeventfMove)
      at = (mouse.flags & kMouseeventfAbsolute) ? Point{mouse.dx, mouse.dy} : Point{at.x + mouse.dx, at.y + mouse.dy};
    const std::uint32_t t = mouse.time ? mouse.time : time;
    const std::pair<std::uint32_t, std::uint32_t> buttons[] = {
        {kMouseeventfMove, kWmMouseMove},         {kMouseeventfLeftDown, kWmLButtonDown},
        {kMouseeventfLeftUp, kWmLButtonUp},       {kMouseeventfRightDown, kWmRButtonDown},
        {kMouseeventfRightUp, kWmRButtonUp},      {kMouseeventfMiddleDown, kWmMButtonDown},
        {kMouseeventfMiddleUp, kWmMButtonUp},     {kMouseeventfWheel, kWmMouseWheel}};
    for (const auto& [flag, message] : buttons)
      if (mouse.flags & flag)
        process_mouse({message, at, mouse.mouse_data, t, mouse.extra_info, true, own_process_id_});
  }
  if (injection_observer_ && !keys.empty()) injection_observer_(keys);
  return static_cast<std::uint32_t>(taken);
}

// --- The user ---------------------------------------------------------------------------------

void SimulatedInput::user_key(std::uint32_t vk, bool up) {
  const std::uint32_t scan = scan_of(input_sided(vk), foreground_layout());
  std::lock_guard pipeline(pipeline_);
  process_key({vk, scan, up, vk == kVkRControl || vk == kVkRMenu, clock_.tick_count(), 0, false, 0});
}

void SimulatedInput::key_down(std::uint32_t vk) { user_key(vk, false); }
void SimulatedInput::key_up(std::uint32_t vk) { user_key(vk, true); }

void SimulatedInput::key_repeat(std::uint32_t vk, int count) {
  for (int i = 0; i < count; ++i) user_key(vk, false);
}

void SimulatedInput::press(std::uint32_t vk) {
  key_down(vk);
  key_up(vk);
}

void SimulatedInput::press_chord(std::initializer_list<std::uint32_t> held, std::uint32_t vk) {
  for (std::uint32_t key : held) key_down(key);
  press(vk);
  for (auto it = std::rbegin(held); it != std::rend(held); ++it) key_up(*it);
}

void SimulatedInput::type_text(std::string_view text) {
  const KeyboardLayout* layout = keyboard_layout(foreground_layout());
  if (!layout) return;
  auto strike = [&](const InputStroke& stroke) {
    if (stroke.altgr)
      press_chord({kVkLControl, kVkRMenu}, stroke.vk);
    else if (stroke.shift)
      press_chord({kVkLShift}, stroke.vk);
    else
      press(stroke.vk);
  };
  for (char16_t c : utf16_from_utf8(text)) {
    if (c == u'\n') {
      press(kVkReturn);
      continue;
    }
    bool caps = false;
    {
      std::lock_guard lock(mutex_);
      caps = toggled_[kVkCapital];
    }
    if (auto stroke = input_stroke(*layout, c, caps)) {
      strike(*stroke);
      continue;
    }
    if (auto accent = input_dead_stroke(*layout, c)) {  // the accent alone: dead key, then space
      strike(*accent);
      press(kVkSpace);
      continue;
    }
    if (auto strokes = input_composed_strokes(*layout, c, caps)) {
      strike(strokes->first);
      strike(strokes->second);
    }
  }
}

std::string SimulatedInput::text_received(Hwnd foreign_window) const {
  std::u16string text;
  for (const Msg& m : windows_.messages_received(foreign_window))
    if (m.message == kWmChar) text.push_back(static_cast<char16_t>(m.wparam));
  return utf8_from_utf16(text);
}

// --- Keyboard layouts -------------------------------------------------------------------------

std::uint64_t SimulatedInput::layout_of_thread_locked(std::uint32_t thread_id) const {
  auto it = thread_layouts_.find(thread_id);
  return it == thread_layouts_.end() ? default_layout_ : it->second;
}

std::uint64_t SimulatedInput::foreground_layout() const {
  auto facts = windows_.snapshot(windows_.get_foreground_window());
  std::lock_guard lock(mutex_);
  return facts ? layout_of_thread_locked(facts->thread_id) : default_layout_;
}

std::uint32_t SimulatedInput::scan_of(std::uint32_t vk, std::uint64_t layout) const {
  return map_virtual_key_ex(vk, kMapvkVkToVsc, layout);
}

std::uint64_t SimulatedInput::get_keyboard_layout(std::uint32_t thread_id) const {
  std::lock_guard lock(mutex_);
  return layout_of_thread_locked(thread_id ? thread_id : current_thread_id());
}

std::vector<std::uint64_t> SimulatedInput::get_keyboard_layout_list() const {
  std::lock_guard lock(mutex_);
  return installed_layouts_;
}

void SimulatedInput::install_layout_locked(std::uint64_t layout) {
  if (std::ranges::find(installed_layouts_, layout) == installed_layouts_.end()) installed_layouts_.push_back(layout);
}

void SimulatedInput::set_default_layout(std::uint64_t layout) {
  std::lock_guard lock(mutex_);
  default_layout_ = layout;
  install_layout_locked(layout);
}

void SimulatedInput::set_thread_layout(std::uint32_t thread_id, std::uint64_t layout) {
  std::lock_guard lock(mutex_);
  thread_layouts_[thread_id] = layout;
  install_layout_locked(layout);
}

void SimulatedInput::set_installed_layouts(std::vector<std::uint64_t> layouts) {
  std::lock_guard lock(mutex_);
  installed_layouts_ = std::move(layouts);
}

// The layouts' tables, with no dead key kept between calls: the program always asks with the
// flag that leaves the keyboard state alone, and composes accents itself.
ToUnicodeResult SimulatedInput::to_unicode_ex(std::uint32_t vk, std::uint32_t, std::span<const std::uint8_t, 256> state,
                                              int capacity, std::uint32_t, std::uint64_t layout) const {
  const KeyboardLayout* keys = keyboard_layout(layout);
  if (!keys || capacity < 1) return {};
  auto down = [&](std::uint32_t key) { return (state[key] & 0x80) != 0; };
  const bool shift = down(kVkShift) || down(kVkLShift) || down(kVkRShift);
  const bool ctrl = down(kVkControl) || down(kVkLControl) || down(kVkRControl);
  const bool alt = down(kVkMenu) || down(kVkLMenu) || down(kVkRMenu);
  const bool caps = (state[kVkCapital] & 1) != 0;
  for (auto [key, c] : kInputControlChars)
    if (key == vk) return {1, std::u16string(1, c)};
  const LayoutKey* k = layout_key(*keys, vk);
  if (!k) return {};
  if (ctrl && alt) return k->altgr ? ToUnicodeResult{1, std::u16string(1, k->altgr)} : ToUnicodeResult{};
  if (ctrl) {
    if (vk >= 'A' && vk <= 'Z') return {1, std::u16string(1, static_cast<char16_t>(vk - 'A' + 1))};
    return {};
  }
  const bool shifted = shift != (caps && k->caps);
  const char16_t c = shifted ? k->shifted : k->plain;
  if (!c) return {};
  if (shifted ? k->shifted_dead : k->plain_dead) return {-1, std::u16string(1, c)};
  return {1, std::u16string(1, c)};
}

std::uint32_t SimulatedInput::map_virtual_key_ex(std::uint32_t code, std::uint32_t map_type, std::uint64_t layout) const {
  const KeyboardLayout* keys = keyboard_layout(layout);
  if (map_type == kMapvkVkToVsc || map_type == kMapvkVkToVscEx) {
    std::uint32_t scan = 0;
    if (const LayoutKey* k = keys ? layout_key(*keys, input_sided(code)) : nullptr)
      scan = k->scan;
    else
      scan = common_scan_code(input_sided(code)).value_or(0);
    if (map_type == kMapvkVkToVscEx && scan != 0 && input_is_extended(input_sided(code))) scan |= 0xE000;
    return scan;
  }
  if (map_type != kMapvkVscToVk || code == 0) return 0;
  if (keys)
    for (const LayoutKey& k : keys->keys)
      if (k.scan == code) return k.vk;
  for (std::uint32_t vk = 1; vk < 256; ++vk)
    if (common_scan_code(vk) == code) return input_shared(vk);
  return 0;
}

std::vector<SimulatedInput::CharMessage> SimulatedInput::chars_of_key(std::uint32_t thread_id, std::uint32_t vk,
                                                                      std::uint32_t scan) {
  std::array<std::uint8_t, 256> state{};
  std::uint64_t layout = 0;
  std::optional<char16_t> waiting;
  {
    std::lock_guard lock(mutex_);
    for (std::uint32_t key = 0; key < 256; ++key) state[key] = (down_locked(key) ? 0x80 : 0) | (toggled_[key] ? 1 : 0);
    layout = layout_of_thread_locked(thread_id);
    if (auto it = dead_keys_.find(thread_id); it != dead_keys_.end()) waiting = it->second;
  }
  const ToUnicodeResult typed = to_unicode_ex(vk, scan, state, 8, kToUnicodeKeepState, layout);
  if (typed.result == 0) return {};
  std::vector<CharMessage> chars;
  std::optional<char16_t> now_waiting;
  if (typed.result < 0 && !waiting) {
    now_waiting = typed.text[0];
    chars.push_back({kWmDeadChar, typed.text[0]});
  } else if (waiting) {
    if (auto composed = typed.result > 0 ? compose_accent(*waiting, typed.text[0]) : std::nullopt) {
      chars.push_back({kWmChar, *composed});
    } else {
      chars.push_back({kWmChar, *waiting});
      for (char16_t c : typed.text) chars.push_back({kWmChar, c});
    }
  } else {
    for (char16_t c : typed.text) chars.push_back({kWmChar, c});
  }
  std::lock_guard lock(mutex_);
  if (now_waiting)
    dead_keys_[thread_id] = *now_waiting;
  else
    dead_keys_.erase(thread_id);
  return chars;
}

void SimulatedInput::move_mouse(Point to) {
  std::lock_guard pipeline(pipeline_);
  process_mouse({kWmMouseMove, to, 0, clock_.tick_count(), 0, false, 0});
}

void SimulatedInput::mouse_button(std::uint32_t button_vk, bool down) {
  const std::uint32_t message = button_vk == kVkRButton   ? (down ? kWmRButtonDown : kWmRButtonUp)
                                : button_vk == kVkMButton ? (down ? kWmMButtonDown : kWmMButtonUp)
                                                          : (down ? kWmLButtonDown : kWmLButtonUp);
  std::lock_guard pipeline(pipeline_);
  process_mouse({message, monitors_.cursor(), 0, clock_.tick_count(), 0, false, 0});
}

void SimulatedInput::click(Point at) {
  move_mouse(at);
  mouse_button(kVkLButton, true);
  mouse_button(kVkLButton, false);
}

// --- Controls and observations ----------------------------------------------------------------

void SimulatedInput::note_reaction(SystemReaction reaction) {
  std::lock_guard lock(mutex_);
  keep_observation(reactions_, reaction);
}

void SimulatedInput::set_injection_limit(std::optional<std::uint32_t> limit) {
  std::lock_guard lock(mutex_);
  injection_limit_ = limit;
}

void SimulatedInput::set_keyboard_delay(std::optional<std::uint32_t> delay) {
  std::lock_guard lock(mutex_);
  keyboard_delay_ = delay;
}

void SimulatedInput::set_hook_timeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  hook_timeout_ = timeout;
}

void SimulatedInput::set_hook_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  hook_failure_ = error;
}

std::vector<SystemReaction> SimulatedInput::reactions() const {
  std::lock_guard lock(mutex_);
  return reactions_;
}

std::vector<DeliveredKey> SimulatedInput::delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

std::vector<KeyboardInput> SimulatedInput::injected_keys() const {
  std::lock_guard lock(mutex_);
  return injected_;
}

void SimulatedInput::clear_observations() {
  std::lock_guard lock(mutex_);
  reactions_.clear();
  delivered_.clear();
  injected_.clear();
}

}  // namespace qm::os
