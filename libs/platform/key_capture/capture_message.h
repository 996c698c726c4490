#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/capture/trigger_rules.h"
#include "platform/key_capture/key_capture_event.h"

namespace qm::platform {

// What the hooks and the operations send the key-capture worker; the worker does the slow part
// (text, typed triggers, logs, the handler). The variant's index is the message's number.
namespace capture_message {

// Modifier words pack ctrl in bits 0-7, alt 8-15, shift 16-23, win 24-31, each 0 or 1.
inline constexpr std::uint32_t kModifierCtrl = 0x00000001;
inline constexpr std::uint32_t kModifierAlt = 0x00000100;
inline constexpr std::uint32_t kModifierShift = 0x00010000;
inline constexpr std::uint32_t kModifierWin = 0x01000000;

// 0: a key taken for the popup.
struct PopupKey {
  std::uint64_t layout = 0;
  std::uint32_t time = 0;
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;
  bool extended = false;
  bool down = false;
  bool own_input = false;
  bool injected = false;
  std::uint32_t modifiers = 0;
  bool repeat = false;
  friend bool operator==(const PopupKey&, const PopupKey&) = default;
};
// 1
struct ModifiersChanged {
  std::uint32_t modifiers = 0;
  friend bool operator==(const ModifiersChanged&, const ModifiersChanged&) = default;
};
// 2: tap the unassigned key, so that releasing Alt or Windows opens no menu.
struct MaskTap {
  friend bool operator==(const MaskTap&, const MaskTap&) = default;
};
// 3
struct EndedAtKey {
  bool popup_visible = false;
  bool lost = false;
  friend bool operator==(const EndedAtKey&, const EndedAtKey&) = default;
};
// 4
struct ForegroundDuringCapture {
  bool ended = false;
  friend bool operator==(const ForegroundDuringCapture&, const ForegroundDuringCapture&) = default;
};
// 5
struct EndedAtClick {
  bool popup_visible = false;
  friend bool operator==(const EndedAtClick&, const EndedAtClick&) = default;
};
// 6
struct KeysLost {
  friend bool operator==(const KeysLost&, const KeysLost&) = default;
};
// 7: handed on unchanged (the field-query kinds also update the worker's query text).
struct Forward {
  KeyCaptureEvent event;
  friend bool operator==(const Forward&, const Forward&) = default;
};
// 8
struct PickClick {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint64_t root_window = 0;
  friend bool operator==(const PickClick&, const PickClick&) = default;
};
// 9
struct PickForeground {
  std::uint64_t window = 0;
  friend bool operator==(const PickForeground&, const PickForeground&) = default;
};
// 10: a key typed into another program, for the typing watch and the field query.
struct TypedKey {
  std::uint64_t foreground = 0;
  std::uint32_t time = 0;
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;
  bool extended = false;
  bool down = false;
  bool own_input = false;
  bool injected = false;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;
  friend bool operator==(const TypedKey&, const TypedKey&) = default;
};
// 11
struct ResetTyping {
  friend bool operator==(const ResetTyping&, const ResetTyping&) = default;
};
// 12
struct TypingInterrupted {
  friend bool operator==(const TypingInterrupted&, const TypingInterrupted&) = default;
};
// 13
struct SetTriggers {
  std::vector<TriggerText> texts;
  std::optional<std::string> search;
  friend bool operator==(const SetTriggers&, const SetTriggers&) = default;
};

}  // namespace capture_message

using CaptureMessage =
    std::variant<capture_message::PopupKey, capture_message::ModifiersChanged, capture_message::MaskTap,
                 capture_message::EndedAtKey, capture_message::ForegroundDuringCapture, capture_message::EndedAtClick,
                 capture_message::KeysLost, capture_message::Forward, capture_message::PickClick,
                 capture_message::PickForeground, capture_message::TypedKey, capture_message::ResetTyping,
                 capture_message::TypingInterrupted, capture_message::SetTriggers>;

}  // namespace qm::platform
