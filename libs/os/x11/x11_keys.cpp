#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <future>

#include "os/input.h"
#include "os/simulated/desktop.h"
#include "os/simulated/keyboard_layouts.h"
#include "os/x11/x11_layouts.h"
#include "os/simulated/simulated_input.h"
#include "os/system_errors.h"
#include "os/virtual_keys.h"
#include "os/x11/x11_state.h"

namespace qm::os {

namespace {

struct KeyName {
  std::uint32_t vk;
  KeySym keysym;
};

// Keys by virtual-key code and keysym, beyond letters, digits, function and keypad digits.
constexpr KeyName kKeyNames[] = {
    {0x08, XK_BackSpace}, {0x09, XK_Tab},        {0x0D, XK_Return},     {0x13, XK_Pause},    {0x14, XK_Caps_Lock},
    {0x1B, XK_Escape},    {0x20, XK_space},      {0x21, XK_Prior},      {0x22, XK_Next},     {0x23, XK_End},
    {0x24, XK_Home},      {0x25, XK_Left},       {0x26, XK_Up},         {0x27, XK_Right},    {0x28, XK_Down},
    {0x2C, XK_Print},     {0x2D, XK_Insert},     {0x2E, XK_Delete},     {0x5B, XK_Super_L},  {0x5C, XK_Super_R},
    {0x5D, XK_Menu},      {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},    {0x6D, XK_KP_Subtract}, {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide}, {0x90, XK_Num_Lock},   {0x91, XK_Scroll_Lock}, {0xA0, XK_Shift_L},  {0xA1, XK_Shift_R},
    {0xA2, XK_Control_L}, {0xA3, XK_Control_R},  {0xA4, XK_Alt_L},      {0xA5, XK_Alt_R},    {0xA5, XK_ISO_Level3_Shift},
    {0xBA, XK_semicolon}, {0xBB, XK_equal},      {0xBC, XK_comma},      {0xBD, XK_minus},    {0xBE, XK_period},
    {0xBF, XK_slash},     {0xC0, XK_grave},      {0xDB, XK_bracketleft}, {0xDC, XK_backslash}, {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe}, {0xBA, XK_udiaeresis}, {0xC0, XK_odiaeresis}, {0xDE, XK_adiaeresis}, {0xDB, XK_ssharp},
    {0xDC, XK_dead_circumflex}, {0xDD, XK_dead_acute}, {0xBB, XK_plus}, {0xBF, XK_numbersign}, {0xE2, XK_less},
};

// The generic modifier keys as the system names a side when it has to.
std::uint32_t sided(std::uint32_t vk) {
  switch (vk) {
    case kVkShift: return kVkLShift;
    case kVkControl: return kVkLControl;
    case kVkMenu: return kVkLMenu;
    default: return vk;
  }
}

// Another client's grab of the keyboard is waited out this long, trying this often.
constexpr auto kHoldRetryFor = std::chrono::seconds(2);
constexpr auto kRecordStartWithin = std::chrono::seconds(5);
constexpr auto kHoldRetryEvery = std::chrono::milliseconds(20);

constexpr std::array<KeySym, 9> kModifierKeysyms = {XK_Control_L, XK_Control_R, XK_Shift_L,       XK_Shift_R, XK_Alt_L,
                                                    XK_Alt_R,     XK_Super_L,   XK_ISO_Level3_Shift, XK_Super_R};

void on_recorded(XPointer closure, XRecordInterceptData* data) {
  auto* state = reinterpret_cast<X11Driver::State*>(closure);
  if (data->category == XRecordStartOfData) state->record_started = true;
  if (data->category == XRecordEndOfData) state->record_ended = true;
  if (data->category == XRecordFromServer && data->data_len * 4 >= 2) {
    const int type = data->data[0] & 0x7F;
    if (type == KeyPress || type == KeyRelease) state->recorded.push_back({data->data[1], type == KeyPress});
  }
  XRecordFreeData(data);
}

void on_record_io_exit(Display*, void* driver) { static_cast<X11Driver::State*>(driver)->display_lost = true; }

}  // namespace

std::optional<KeySym> keysym_of_vk(std::uint32_t vk) {
  vk = sided(vk);
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  for (const KeyName& k : kKeyNames)
    if (k.vk == vk) return k.keysym;
  return std::nullopt;
}

std::uint32_t vk_of_keysym(KeySym keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<std::uint32_t>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<std::uint32_t>('A' + (keysym - XK_A));
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<std::uint32_t>('0' + (keysym - XK_0));
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<std::uint32_t>(0x70 + (keysym - XK_F1));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<std::uint32_t>(0x60 + (keysym - XK_KP_0));
  for (const KeyName& k : kKeyNames)
    if (k.keysym == keysym) return k.vk;
  return 0;
}

unsigned int X11Driver::State::modifier_mask(std::uint32_t modifiers) const {
  unsigned int mask = 0;
  if (modifiers & kModAltKey) mask |= Mod1Mask;
  if (modifiers & kModControlKey) mask |= ControlMask;
  if (modifiers & kModShiftKey) mask |= ShiftMask;
  if (modifiers & kModWinKey) mask |= Mod4Mask;
  return mask;
}

void X11Driver::State::watch_keyboard_group() {
  int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &xkb_event_base, &error_base, &major, &minor)) {
    xkb_event_base = -1;
    return;
  }
  // The user switching layouts changes the group; a new keymap (setxkbmap) its names.
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
  XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask, XkbNewKeyboardNotifyMask);
}

bool X11Driver::State::on_keyboard_event(const XEvent& event) {
  if (xkb_event_base < 0 || event.type != xkb_event_base) return false;
  const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
  if (xkb.any.xkb_type == XkbStateNotify && xkb.state.group != group) read_keyboard();
  if (xkb.any.xkb_type == XkbNewKeyboardNotify) read_keyboard();
  return true;
}

void X11Driver::State::read_keyboard() {
  num_lock_mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  if (map != nullptr) {
    for (int modifier = 0; modifier < 8; ++modifier)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (num_lock != 0 && map->modifiermap[modifier * map->max_keypermod + k] == num_lock)
          num_lock_mask = 1u << modifier;
    XFreeModifiermap(map);
  }
  // The desktop types with the layout XKB has for the current group: German or US English.
  XkbStateRec xkb{};
  XkbGetState(display, XkbUseCoreKbd, &xkb);
  group = xkb.group;
  auto names = get_property(root, atoms.xkb_rules_names, 1024, false);
  std::string layouts;
  if (names && !names->bytes.empty()) {
    std::vector<std::string> fields(1);
    for (std::uint8_t b : names->bytes) {
      if (b == 0) fields.emplace_back();
      else fields.back() += static_cast<char>(b);
    }
    if (fields.size() > 2) layouts = fields[2];
  }
  // Every group is an installed layout; the current one is what the desktop types with.
  desktop.input().set_installed_layouts(xkb_installed_layouts(layouts));
  desktop.input().set_default_layout(xkb_group_layout(layouts, group));
  x11_log().debug("the keyboard: layouts \"{}\" (group {}), Num Lock's modifier mask 0x{:x}", layouts, group, num_lock_mask);
}

std::uint32_t X11Driver::State::vk_of_keycode(unsigned int keycode) {
  return vk_of_keysym(XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), group, 0));
}

std::expected<void, std::uint32_t> X11Driver::State::grab_hotkey(std::uint32_t modifiers, std::uint32_t vk) {
  const auto keysym = keysym_of_vk(vk);
  const KeyCode keycode = keysym ? XKeysymToKeycode(display, *keysym) : 0;
  if (keycode == 0) {
    x11_log().warn("the hotkey's key 0x{:02X} has no key on this keyboard; it is not grabbed", vk);
    return {};
  }
  const unsigned int mask = modifier_mask(modifiers);
  // The chord must work with Caps Lock and Num Lock on: each such variant is a grab of its own.
  std::vector<unsigned int> variants = {0, LockMask};
  if (num_lock_mask != 0) variants.insert(variants.end(), {num_lock_mask, num_lock_mask | LockMask});
  std::vector<unsigned int> taken;
  for (unsigned int variant : variants) {
    const int error = trapped([&] { XGrabKey(display, keycode, mask | variant, root, False, GrabModeAsync, GrabModeAsync); });
    if (error == BadAccess) {
      for (unsigned int t : taken) XUngrabKey(display, keycode, mask | t, root);
      XSync(display, False);
      return std::unexpected(kErrorHotkeyAlreadyRegistered);
    }
    if (error == 0) taken.push_back(variant);
  }
  grabs.push_back({modifiers, vk, keycode, mask});
  return {};
}

void X11Driver::State::release_hotkey(std::uint32_t modifiers, std::uint32_t vk) {
  auto it = std::find_if(grabs.begin(), grabs.end(), [&](const Grab& g) { return g.modifiers == modifiers && g.vk == vk; });
  if (it == grabs.end()) return;
  for (unsigned int variant : {0u, static_cast<unsigned int>(LockMask), num_lock_mask, num_lock_mask | LockMask})
    XUngrabKey(display, it->keycode, it->mask | variant, root);
  XFlush(display);
  grabs.erase(it);
}

void X11Driver::State::on_grabbed_key(const XKeyEvent& key) {
  // With the record extension every key arrives through it; the grab only keeps the chord from
  // the program in front.
  if (record_context != 0) return;
  if (keyboard_grabbed) {
    // Without it, the keyboard held for the popup brings every key here.
    if (const std::uint32_t vk = vk_of_keycode(key.keycode); vk != 0) {
      if (key.type == KeyPress) desktop.input().key_down(vk);
      else desktop.input().key_up(vk);
    }
    return;
  }
  auto grab = std::find_if(grabs.begin(), grabs.end(), [&](const Grab& g) {
    return g.keycode == key.keycode && (key.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)) == g.mask;
  });
  if (grab == grabs.end()) return;
  SimulatedInput& input = desktop.input();
  const std::pair<std::uint32_t, std::uint32_t> held[] = {
      {kModControlKey, kVkLControl}, {kModAltKey, kVkLMenu}, {kModShiftKey, kVkLShift}, {kModWinKey, kVkLWin}};
  if (key.type == KeyPress) {
    for (const auto& [modifier, vk] : held)
      if (grab->modifiers & modifier) input.key_down(vk);
    input.key_down(grab->vk);
  } else {
    input.key_up(grab->vk);
    for (const auto& [modifier, vk] : held)
      if (grab->modifiers & modifier) input.key_up(vk);
  }
}

void X11Driver::State::hold_keyboard(bool held) {
  keyboard_wanted = held;
  if (held) {
    hold_retry_until = std::chrono::steady_clock::now() + kHoldRetryFor;
    if (!keyboard_grabbed) try_grab_keyboard();
    return;
  }
  if (!keyboard_grabbed) return;
  XUngrabKeyboard(display, CurrentTime);
  XFlush(display);
  keyboard_grabbed = false;
  x11_log().debug("the keyboard was given back");
}

void X11Driver::State::try_grab_keyboard() {
  // On the root window, which is always viewable: every key comes to this connection, and the
  // record extension still shows it to the desktop's hooks.
  int status = GrabSuccess;
  if (trapped([&] { status = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime); }) != 0)
    status = GrabFrozen;
  if (status == GrabSuccess) {
    keyboard_grabbed = true;
    x11_log().debug("the keyboard is held for the popup");
    return;
  }
  // Another client holds the keyboard (a menu that is open): tried again for a while.
  if (std::chrono::steady_clock::now() < hold_retry_until) return;
  keyboard_wanted = false;
  x11_log().warn("the keyboard could not be held for the popup (status {}): the program in front gets its keys too",
                 status);
}

int X11Driver::State::hold_retry_wait_ms() const {
  if (!keyboard_wanted || keyboard_grabbed) return -1;
  return static_cast<int>(kHoldRetryEvery.count());
}

void X11Driver::State::start_record() {
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(display, &major, &minor)) {
    x11_log().warn("the X server lacks the RECORD extension: the typing watch sees only the hotkeys' keys");
    return;
  }
  record_display = XOpenDisplay(DisplayString(display));
  if (record_display == nullptr) return;
  XSetIOErrorExitHandler(record_display, on_record_io_exit, this);
  XRecordRange* range = XRecordAllocRange();
  range->device_events.first = KeyPress;
  range->device_events.last = KeyRelease;
  XRecordClientSpec clients = XRecordAllClients;
  record_context = XRecordCreateContext(display, 0, &clients, 1, &range, 1);
  XFree(range);
  XSync(display, False);
  if (record_context == 0 || !XRecordEnableContextAsync(record_display, record_context, on_recorded,
                                                        reinterpret_cast<XPointer>(this))) {
    x11_log().warn("the typing watch could not record keys");
    record_context = 0;
    XCloseDisplay(record_display);
    record_display = nullptr;
    return;
  }
  // The server records only from its answer to the enabling, and with the record the hotkeys'
  // grabs hand nothing on: a chord pressed before that answer (right after the start) would
  // reach neither. The start waits for it, bounded.
  const auto until = std::chrono::steady_clock::now() + kRecordStartWithin;
  while (!record_started && !display_lost && std::chrono::steady_clock::now() < until) {
    XFlush(record_display);
    pollfd fd = {ConnectionNumber(record_display), POLLIN, 0};
    poll(&fd, 1, 10);
    XRecordProcessReplies(record_display);
  }
  if (!record_started) x11_log().warn("the X server did not start recording keys in time");
}

void X11Driver::State::stop_record() {
  if (record_context == 0) return;
  XRecordDisableContext(display, record_context);
  XSync(display, False);
  // The record library frees its reply state when the end of the data arrives.
  for (int wait = 0; wait < 100 && !record_ended && !display_lost; ++wait) {
    pollfd fd = {ConnectionNumber(record_display), POLLIN, 0};
    poll(&fd, 1, 10);
    XRecordProcessReplies(record_display);
  }
  XRecordFreeContext(display, record_context);
  XSync(display, False);
  record_context = 0;
  XCloseDisplay(record_display);
  record_display = nullptr;
}

void X11Driver::State::take_recorded() {
  if (display_lost) return;
  XRecordProcessReplies(record_display);
  std::vector<RecordedKey> keys = std::move(recorded);
  recorded.clear();
  for (const RecordedKey& key : keys) {
    // The program's own synthetic input comes back here: the desktop has seen it already.
    if (auto echo = std::find(injected_echo.begin(), injected_echo.end(), key); echo != injected_echo.end()) {
      injected_echo.erase(injected_echo.begin(), echo + 1);
      continue;
    }
    const std::uint32_t vk = vk_of_keycode(key.keycode);
    if (vk == 0) continue;
    if (key.press) desktop.input().key_down(vk);
    else desktop.input().key_up(vk);
  }
}

void X11Driver::State::play_injected(const std::vector<KeyboardInput>& keys) {
  // Modifiers still held (from the hotkey that opened the popup) would turn the paste chord into
  // another one: they go up first, unless the batch itself presses them.
  char down[32] = {};
  XQueryKeymap(display, down);
  auto pressed_by_batch = [&](KeyCode code) {
    return std::any_of(keys.begin(), keys.end(), [&](const KeyboardInput& k) {
      auto sym = keysym_of_vk(k.vk);
      return sym && XKeysymToKeycode(display, *sym) == code;
    });
  };
  auto fake = [&](KeyCode code, bool press) {
    XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
    if (record_context != 0) injected_echo.push_back({code, press});
  };
  for (KeySym sym : kModifierKeysyms) {
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code != 0 && (down[code / 8] & (1 << (code % 8))) && !pressed_by_batch(code)) fake(code, false);
  }
  for (const KeyboardInput& k : keys) {
    auto sym = keysym_of_vk(k.vk);
    const KeyCode code = sym ? XKeysymToKeycode(display, *sym) : 0;
    if (code == 0) {
      x11_log().debug("a synthetic key 0x{:02X} has no key on this keyboard; left out", k.vk);
      continue;
    }
    fake(code, (k.flags & kKeyeventfKeyUp) == 0);
  }
  XFlush(display);
  if (injected_echo.size() > kEchoLimit) injected_echo.erase(injected_echo.begin(), injected_echo.end() - kEchoLimit);
}

}  // namespace qm::os
