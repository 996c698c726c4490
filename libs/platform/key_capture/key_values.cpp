#include "platform/key_capture/key_values.h"

#include <array>
#include <utility>

namespace qm::platform {

namespace {

constexpr std::string_view kUnidentified = "Unidentified";
constexpr std::uint16_t kVkF1 = 0x70;
constexpr std::uint16_t kVkF24 = 0x87;

constexpr std::array<std::pair<std::uint16_t, std::string_view>, 17> kNamedKeys{{
    {0x08, "Backspace"}, {0x09, "Tab"},       {0x0C, "Clear"},      {0x0D, "Enter"},     {0x13, "Pause"},
    {0x1B, "Escape"},    {0x21, "PageUp"},    {0x22, "PageDown"},   {0x23, "End"},       {0x24, "Home"},
    {0x25, "ArrowLeft"}, {0x26, "ArrowUp"},   {0x27, "ArrowRight"}, {0x28, "ArrowDown"}, {0x2D, "Insert"},
    {0x2E, "Delete"},    {0x5D, "ContextMenu"},
}};

constexpr std::array<std::pair<std::uint8_t, std::string_view>, 19> kExtendedCodes{{
    {0x1C, "NumpadEnter"}, {0x1D, "ControlRight"}, {0x35, "NumpadDivide"}, {0x37, "PrintScreen"},
    {0x38, "AltRight"},    {0x45, "NumLock"},      {0x47, "Home"},         {0x48, "ArrowUp"},
    {0x49, "PageUp"},      {0x4B, "ArrowLeft"},    {0x4D, "ArrowRight"},   {0x4F, "End"},
    {0x50, "ArrowDown"},   {0x51, "PageDown"},     {0x52, "Insert"},       {0x53, "Delete"},
    {0x5B, "MetaLeft"},    {0x5C, "MetaRight"},    {0x5D, "ContextMenu"},
}};

// Scan codes 0x01 to 0x53 in order.
constexpr std::array<std::string_view, 0x53> kScanCodes{
    "Escape",      "Digit1",      "Digit2",       "Digit3",    "Digit4",     "Digit5",        "Digit6",
    "Digit7",      "Digit8",      "Digit9",       "Digit0",    "Minus",      "Equal",         "Backspace",
    "Tab",         "KeyQ",        "KeyW",         "KeyE",      "KeyR",       "KeyT",          "KeyY",
    "KeyU",        "KeyI",        "KeyO",         "KeyP",      "BracketLeft", "BracketRight", "Enter",
    "ControlLeft", "KeyA",        "KeyS",         "KeyD",      "KeyF",       "KeyG",          "KeyH",
    "KeyJ",        "KeyK",        "KeyL",         "Semicolon", "Quote",      "Backquote",     "ShiftLeft",
    "Backslash",   "KeyZ",        "KeyX",         "KeyC",      "KeyV",       "KeyB",          "KeyN",
    "KeyM",        "Comma",       "Period",       "Slash",     "ShiftRight", "NumpadMultiply", "AltLeft",
    "Space",       "CapsLock",    "F1",           "F2",        "F3",         "F4",            "F5",
    "F6",          "F7",          "F8",           "F9",        "F10",        "Pause",         "ScrollLock",
    "Numpad7",     "Numpad8",     "Numpad9",      "NumpadSubtract", "Numpad4", "Numpad5",     "Numpad6",
    "NumpadAdd",   "Numpad1",     "Numpad2",      "Numpad3",   "Numpad0",    "NumpadDecimal",
};

static_assert(kScanCodes[0x52] == "NumpadDecimal" && kScanCodes[0x3A] == "F1");

// The named entries past 0x53, up to 0x7D.
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 5> kHighScanCodes{
    {{0x56, "IntlBackslash"}, {0x57, "F11"}, {0x58, "F12"}, {0x73, "IntlRo"}, {0x7D, "IntlYen"}}};

}  // namespace

std::optional<std::string> named_key(std::uint16_t vk) {
  if (vk >= kVkF1 && vk <= kVkF24) return "F" + std::to_string(vk - kVkF1 + 1);
  for (const auto& [key, name] : kNamedKeys)
    if (key == vk) return std::string(name);
  return std::nullopt;
}

std::string_view key_code(std::uint32_t scan_code, bool extended) {
  const auto scan = static_cast<std::uint8_t>(scan_code & 0xFF);
  if (extended) {
    for (const auto& [code, name] : kExtendedCodes)
      if (code == scan) return name;
    return kUnidentified;
  }
  if (scan >= 0x01 && scan <= 0x53) return kScanCodes[scan - 1];
  for (const auto& [code, name] : kHighScanCodes)
    if (code == scan) return name;
  return kUnidentified;
}

}  // namespace qm::platform
