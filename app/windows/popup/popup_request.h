#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/hotkey/hotkey_press.h"

namespace qm::app {

// How an opener wants the popup placed.
enum class PopupRequestKind : std::uint32_t { AtCursor = 0, AtRect = 1, BySettings = 2, BySettingsAtMain = 3 };

// The request; the rectangle (physical pixels) is the tray icon's, for `AtRect` only.
struct PopupRequest {
  PopupRequestKind kind = PopupRequestKind::BySettings;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PopupRequest&, const PopupRequest&) = default;
};

// The press that opened the popup: the hotkey's, none for every other opener.
using OpenStart = std::optional<platform::HotkeyPress>;

// One pending open measurement: the press, when the window showed, and whether the popup took
// the foreground. `popup_shown` takes it when the page reports its first frame.
struct OpenTiming {
  platform::HotkeyPress start;
  std::chrono::steady_clock::time_point shown_at;
  bool took_foreground = false;
};

}  // namespace qm::app
