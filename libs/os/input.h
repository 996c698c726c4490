#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "os/geometry.h"

namespace qm::os {

// SetWindowsHookExW's hook kinds and the hook code of an event to act on.
inline constexpr int kWhKeyboardLl = 13;
inline constexpr int kWhMouseLl = 14;
inline constexpr int kHcAction = 0;

// Keyboard and mouse messages.
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
inline constexpr std::uint32_t kWmSysKeyUp = 0x0105;
inline constexpr std::uint32_t kWmChar = 0x0102;
inline constexpr std::uint32_t kWmDeadChar = 0x0103;
inline constexpr std::uint32_t kWmMouseMove = 0x0200;
inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
inline constexpr std::uint32_t kWmRButtonDown = 0x0204;
inline constexpr std::uint32_t kWmRButtonUp = 0x0205;
inline constexpr std::uint32_t kWmMButtonDown = 0x0207;
inline constexpr std::uint32_t kWmMButtonUp = 0x0208;
inline constexpr std::uint32_t kWmMouseWheel = 0x020A;
// The buttons and keys held, in wParam of the mouse messages.
inline constexpr std::uint64_t kMkLButton = 0x0001;
inline constexpr std::uint64_t kMkRButton = 0x0002;
inline constexpr std::uint64_t kMkShift = 0x0004;

// RegisterHotKey's modifiers.
inline constexpr std::uint32_t kModAltKey = 0x0001;
inline constexpr std::uint32_t kModControlKey = 0x0002;
inline constexpr std::uint32_t kModShiftKey = 0x0004;
inline constexpr std::uint32_t kModWinKey = 0x0008;
inline constexpr std::uint32_t kModNoRepeat = 0x4000;

// Flags of the events the low-level hooks see.
inline constexpr std::uint32_t kLlkhfExtended = 0x01;
inline constexpr std::uint32_t kLlkhfInjected = 0x10;
inline constexpr std::uint32_t kLlkhfAltDown = 0x20;
inline constexpr std::uint32_t kLlkhfUp = 0x80;
inline constexpr std::uint32_t kLlmhfInjected = 0x01;

// SendInput's keyboard and mouse flags.
inline constexpr std::uint32_t kKeyeventfExtendedKey = 0x0001;
inline constexpr std::uint32_t kKeyeventfKeyUp = 0x0002;
inline constexpr std::uint32_t kKeyeventfScanCode = 0x0008;
inline constexpr std::uint32_t kMouseeventfMove = 0x0001;
inline constexpr std::uint32_t kMouseeventfLeftDown = 0x0002;
inline constexpr std::uint32_t kMouseeventfLeftUp = 0x0004;
inline constexpr std::uint32_t kMouseeventfRightDown = 0x0008;
inline constexpr std::uint32_t kMouseeventfRightUp = 0x0010;
inline constexpr std::uint32_t kMouseeventfMiddleDown = 0x0020;
inline constexpr std::uint32_t kMouseeventfMiddleUp = 0x0040;
inline constexpr std::uint32_t kMouseeventfWheel = 0x0800;
inline constexpr std::uint32_t kMouseeventfAbsolute = 0x8000;

// The size SendInput expects of each INPUT record on 64-bit Windows.
inline constexpr int kInputRecordSize = 40;

// What a low-level keyboard hook is given (KBDLLHOOKSTRUCT).
struct KbdLlHookStruct {
  std::uint32_t vk_code = 0;
  std::uint32_t scan_code = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;
};

// What a low-level mouse hook is given (MSLLHOOKSTRUCT).
struct MsLlHookStruct {
  Point pt;
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;
};

// One synthetic event for SendInput (INPUT of type keyboard or mouse).
struct KeyboardInput {
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;
};
struct MouseInput {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;
};
using InputRecord = std::variant<KeyboardInput, MouseInput>;

// MapVirtualKeyExW's translations.
inline constexpr std::uint32_t kMapvkVkToVsc = 0;
inline constexpr std::uint32_t kMapvkVscToVk = 1;
// The scan code with 0xE0 in its high byte for an extended key.
inline constexpr std::uint32_t kMapvkVkToVscEx = 4;
// ToUnicodeEx's flag that leaves the keyboard state (a waiting dead key) alone.
inline constexpr std::uint32_t kToUnicodeKeepState = 0x4;

// What ToUnicodeEx wrote: `result` -1 for a dead key (its accent in `text`), 0 for no text, else
// the number of UTF-16 units written.
struct ToUnicodeResult {
  int result = 0;
  std::u16string text;
};

using HookHandle = std::uint64_t;
// A hook procedure: the hook code, the message (WM_KEYDOWN ..., WM_MOUSEMOVE ...) and the event.
// Non-zero swallows the event: neither later hooks nor any program see it.
using LowLevelKeyboardProc = std::function<std::int64_t(int code, std::uint64_t message, const KbdLlHookStruct& event)>;
using LowLevelMouseProc = std::function<std::int64_t(int code, std::uint64_t message, const MsLlHookStruct& event)>;
using LowLevelHookProc = std::variant<LowLevelKeyboardProc, LowLevelMouseProc>;

// The input calls of the system: the desktop-wide hotkey table, the low-level hook chain, the
// key state and synthetic input. Failures answer the Win32 error code the system would leave as
// the thread's last error.
class Input {
 public:
  virtual ~Input() = default;

  // The window (of the calling thread; 0 for the thread itself) receives WM_HOTKEY with `id`
  // when the chord is pressed. A chord registered anywhere on the desktop fails with
  // ERROR_HOTKEY_ALREADY_REGISTERED (1409).
  virtual std::expected<void, std::uint32_t> register_hot_key(Hwnd window, int id, std::uint32_t modifiers,
                                                              std::uint32_t vk) = 0;
  virtual std::expected<void, std::uint32_t> unregister_hot_key(Hwnd window, int id) = 0;

  // Low-level hooks belong to the calling thread: the system calls them there, while the
  // thread looks at its message queue, and passes the event on when a hook does not answer
  // within the system's time-out. They are desktop-wide: `thread_id` must be 0.
  virtual std::expected<HookHandle, std::uint32_t> set_windows_hook_ex(int id_hook, LowLevelHookProc proc,
                                                                       std::uint64_t module,
                                                                       std::uint32_t thread_id) = 0;
  virtual std::expected<void, std::uint32_t> unhook_windows_hook_ex(HookHandle hook) = 0;
  // The rest of the chain runs once the procedure returned 0; this answers 0.
  virtual std::int64_t call_next_hook_ex(HookHandle hook, int code, std::uint64_t message) = 0;

  // The physical state of a key now: the top bit set while it is down, bit 0 set when a toggle
  // key (Caps Lock) is on.
  virtual std::int16_t get_async_key_state(int vk) const = 0;
  virtual std::int16_t get_key_state(int vk) const = 0;

  // Puts the events into the input stream in one batch, nothing between them: answers how many
  // the system took (fewer when it cut the batch short, 0 when input is blocked).
  virtual std::uint32_t send_input(std::span<const InputRecord> inputs, int record_size) = 0;
  // SetCursorPos: the cursor goes there (the window under it hears of the move).
  virtual bool set_cursor_pos(Point point) = 0;

  // GetKeyboardLayout: the layout of a thread (0: the calling thread); 0 for a thread the system
  // does not know.
  virtual std::uint64_t get_keyboard_layout(std::uint32_t thread_id) const = 0;
  // GetKeyboardLayoutList: the installed keyboard layouts, in the order the system lists them
  // (empty when it lists none).
  virtual std::vector<std::uint64_t> get_keyboard_layout_list() const = 0;
  // ToUnicodeEx with room for `capacity` units, from a 256-byte key state (0x80: down, 1: toggled).
  // Ctrl and Alt down together are AltGr.
  virtual ToUnicodeResult to_unicode_ex(std::uint32_t vk, std::uint32_t scan, std::span<const std::uint8_t, 256> state,
                                        int capacity, std::uint32_t flags, std::uint64_t layout) const = 0;
  // MapVirtualKeyExW: 0 when the key has no translation on that layout.
  virtual std::uint32_t map_virtual_key_ex(std::uint32_t code, std::uint32_t map_type, std::uint64_t layout) const = 0;

  // SystemParametersInfoW(SPI_GETKEYBOARDDELAY): 0 to 3, the wait before keys repeat.
  virtual std::expected<std::uint32_t, std::uint32_t> keyboard_delay() const = 0;

  // A low-level hook is about to take every key from the programs for a while (the popup's key
  // capture); false: it takes them no longer. Where hooks decide before the programs see a key,
  // their answer is enough and this does nothing; a desktop whose hooks only watch keys (X11)
  // holds the keyboard meanwhile, so that the keys reach the hook and no program.
  virtual void hold_keyboard(bool held) = 0;
};

}  // namespace qm::os
