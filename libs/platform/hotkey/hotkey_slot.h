#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/keys/hotkey.h"
#include "platform/hotkey/hotkey_press.h"
#include "platform/message_thread/message_thread.h"

namespace qm::os {
class Input;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The result of binding a chord; the names are the words of the log.
enum class HotkeyOutcome : std::uint8_t { Registered = 0, Conflict = 1, Invalid = 2 };
std::string_view hotkey_outcome_name(HotkeyOutcome outcome);

// One of the program's system-wide shortcuts, with a fixed id: it keeps its binding, registers
// it on the main message thread (whose window receives WM_HOTKEY), can be suspended and resumed
// keeping the binding, and calls its callback on the message thread at every press. Every
// operation may be called from any thread. Dropping the slot unregisters its chord.
class HotkeySlot {
 public:
  struct State;
  struct CallbackCell;

  HotkeySlot(std::shared_ptr<State> state, std::shared_ptr<CallbackCell> cell);
  ~HotkeySlot();
  HotkeySlot(const HotkeySlot&) = delete;
  HotkeySlot& operator=(const HotkeySlot&) = delete;

  int id() const;
  void hotkey_set_callback(HotkeyCallback callback);
  std::optional<Hotkey> hotkey_binding() const;
  bool hotkey_is_suspended() const;
  HotkeyOutcome hotkey_set_binding(const Hotkey& hotkey);
  void hotkey_clear();
  void hotkey_suspend();
  void hotkey_resume();

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<CallbackCell> cell_;
};

std::shared_ptr<HotkeySlot> new_hotkey_slot(MessageThread thread, os::Input& input, os::Windows& windows, int id);

}  // namespace qm::platform
