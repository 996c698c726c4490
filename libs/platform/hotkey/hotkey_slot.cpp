#include "platform/hotkey/hotkey_slot.h"

#include <mutex>

#include "base/log.h"
#include "os/input.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/hotkey/hotkey_key.h"

namespace qm::platform {

namespace {

constexpr std::string_view kHotkeyLogTarget = "quillmere_platform_windows::hotkey";
constexpr std::uint32_t kHotkeyMaxAgeMs = 10000;
constexpr std::uint32_t kLowFourBits = 0xF;

log::Logger& hotkey_log() { return log::get(kHotkeyLogTarget); }

// Chords Windows keeps for itself whatever a program asks: Win+L and Ctrl+Alt+Delete.
bool reserved_chord(const Hotkey& hotkey) {
  return (hotkey.modifiers == kModWin && hotkey.key == "L") ||
         (hotkey.modifiers == (kModCtrl | kModAlt) && hotkey.key == "Delete");
}

}  // namespace

std::string_view hotkey_outcome_name(HotkeyOutcome outcome) {
  switch (outcome) {
    case HotkeyOutcome::Registered: return "Registered";
    case HotkeyOutcome::Conflict: return "Conflict";
    case HotkeyOutcome::Invalid: return "Invalid";
  }
  return "Invalid";
}

struct HotkeySlot::CallbackCell {
  std::mutex mutex;
  HotkeyCallback callback;
};

struct HotkeySlot::State {
  State(MessageThread t, os::Input& i, int slot_id) : thread(std::move(t)), input(i), id(slot_id) {}

  // Both under `mutex`.
  std::optional<std::uint32_t> register_hotkey(std::uint32_t modifiers, std::uint32_t vk);
  void unregister_hotkey();

  std::optional<MessageThread> thread;
  os::Input& input;
  const int id;
  std::mutex mutex;
  std::optional<Hotkey> binding;
  bool suspended = false;
  bool registered = false;
};

// Nothing on success, else the Win32 error code (0 when there is none).
std::optional<std::uint32_t> HotkeySlot::State::register_hotkey(std::uint32_t modifiers, std::uint32_t vk) {
  const os::Hwnd window = thread->hwnd();
  auto result = call_and_wait(*thread, [&] {
    return input.register_hot_key(window, id, (modifiers & kLowFourBits) | os::kModNoRepeat, vk);
  });
  if (!result) {
    hotkey_log().warn("hotkey not registered, message thread unavailable: {}", platform_error_text(result.error()));
    return 0;
  }
  if (!*result) return result->error() & 0xFFFF;
  registered = true;
  return std::nullopt;
}

void HotkeySlot::State::unregister_hotkey() {
  if (!registered) return;
  registered = false;
  const os::Hwnd window = thread->hwnd();
  auto result = call_and_wait(*thread, [&] { return input.unregister_hot_key(window, id); });
  if (!result) {
    hotkey_log().debug("hotkey not unregistered, message thread gone: {}", platform_error_text(result.error()));
    return;
  }
  if (!*result) hotkey_log().warn("UnregisterHotKey failed: {}", os::system_error_text(result->error()));
}

std::shared_ptr<HotkeySlot> new_hotkey_slot(MessageThread thread, os::Input& input, os::Windows& windows, int id) {
  auto cell = std::make_shared<HotkeySlot::CallbackCell>();
  add_message_handler(thread, os::kWmHotkey, [cell, id, &windows](std::uint64_t wparam, std::int64_t) {
    if (wparam != static_cast<std::uint64_t>(id)) return;
    HotkeyCallback callback;
    {
      std::lock_guard lock(cell->mutex);
      callback = cell->callback;
    }
    if (!callback) return;
    const std::uint32_t age = windows.get_tick_count() - windows.get_message_time();
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::milliseconds back(age);
    const bool plausible = age <= kHotkeyMaxAgeMs && now.time_since_epoch() >= back;
    (*callback)(HotkeyPress{plausible ? now - back : now, false});
  });
  auto state = std::make_shared<HotkeySlot::State>(std::move(thread), input, id);
  return std::make_shared<HotkeySlot>(std::move(state), std::move(cell));
}

HotkeySlot::HotkeySlot(std::shared_ptr<State> state, std::shared_ptr<CallbackCell> cell)
    : state_(std::move(state)), cell_(std::move(cell)) {}

HotkeySlot::~HotkeySlot() {
  std::lock_guard lock(state_->mutex);
  state_->unregister_hotkey();
  state_->thread.reset();
}

int HotkeySlot::id() const { return state_->id; }

void HotkeySlot::hotkey_set_callback(HotkeyCallback callback) {
  HotkeyCallback old;
  std::lock_guard lock(cell_->mutex);
  old = std::exchange(cell_->callback, std::move(callback));
}

std::optional<Hotkey> HotkeySlot::hotkey_binding() const {
  std::lock_guard lock(state_->mutex);
  return state_->binding;
}

bool HotkeySlot::hotkey_is_suspended() const {
  std::lock_guard lock(state_->mutex);
  return state_->suspended;
}

HotkeyOutcome HotkeySlot::hotkey_set_binding(const Hotkey& hotkey) {
  const std::string chord = format_hotkey(hotkey);
  const auto vk = parse_hotkey_key(hotkey.key);
  if (!vk) {
    hotkey_log().warn("hotkey {} has no Win32 mapping", chord);
    return HotkeyOutcome::Invalid;
  }
  if (reserved_chord(hotkey)) {
    hotkey_log().info("hotkey {} is kept by Windows", chord);
    return HotkeyOutcome::Conflict;
  }
  std::lock_guard lock(state_->mutex);
  const std::optional<Hotkey> old = state_->binding;
  const bool was_registered = state_->registered;
  state_->unregister_hotkey();
  const auto failure = state_->register_hotkey(hotkey.modifiers, *vk);
  if (!failure) {
    state_->binding = hotkey;
    state_->suspended = false;
    hotkey_log().info("hotkey {} registered", chord);
    return HotkeyOutcome::Registered;
  }
  const HotkeyOutcome outcome =
      *failure == os::kErrorHotkeyAlreadyRegistered ? HotkeyOutcome::Conflict : HotkeyOutcome::Invalid;
  hotkey_log().warn("RegisterHotKey for {} failed with Win32 error {}: {}", chord, *failure,
                    hotkey_outcome_name(outcome));
  if (was_registered && old) {
    const auto old_vk = parse_hotkey_key(old->key);
    const auto again = old_vk ? state_->register_hotkey(old->modifiers, *old_vk) : std::optional<std::uint32_t>(0);
    if (again)
      hotkey_log().warn("previous hotkey {} could not be re-registered (Win32 error {})", format_hotkey(*old), *again);
  }
  return outcome;
}

void HotkeySlot::hotkey_clear() {
  std::lock_guard lock(state_->mutex);
  state_->unregister_hotkey();
  state_->binding.reset();
  state_->suspended = false;
}

void HotkeySlot::hotkey_suspend() {
  std::lock_guard lock(state_->mutex);
  if (state_->suspended) return;
  state_->unregister_hotkey();
  state_->suspended = true;
  hotkey_log().debug("hotkey registration suspended");
}

void HotkeySlot::hotkey_resume() {
  std::lock_guard lock(state_->mutex);
  if (!state_->suspended) return;
  state_->suspended = false;
  if (!state_->binding) return;
  const std::string chord = format_hotkey(*state_->binding);
  const auto vk = parse_hotkey_key(state_->binding->key);
  if (!vk) {
    hotkey_log().warn("hotkey {} could not be re-registered after suspension: no mapping", chord);
    return;
  }
  if (auto failure = state_->register_hotkey(state_->binding->modifiers, *vk)) {
    hotkey_log().warn("hotkey {} could not be re-registered after suspension (Win32 error {})", chord, *failure);
    return;
  }
  hotkey_log().debug("hotkey registration resumed");
}

}  // namespace qm::platform
