#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include "os/geometry.h"

namespace qm::os {

// A WinEvent hook handle (HWINEVENTHOOK); 0 is none.
using Hwineventhook = std::uint64_t;

// Event numbers (EVENT_*).
inline constexpr std::uint32_t kEventMin = 0x00000001;
inline constexpr std::uint32_t kEventSystemForeground = 0x0003;
inline constexpr std::uint32_t kEventSystemMoveSizeStart = 0x000A;
inline constexpr std::uint32_t kEventSystemMoveSizeEnd = 0x000B;
inline constexpr std::uint32_t kEventSystemScrollingStart = 0x0012;
inline constexpr std::uint32_t kEventSystemMinimizeStart = 0x0016;
inline constexpr std::uint32_t kEventSystemMinimizeEnd = 0x0017;
inline constexpr std::uint32_t kEventObjectCreate = 0x8000;
inline constexpr std::uint32_t kEventObjectDestroy = 0x8001;
inline constexpr std::uint32_t kEventObjectShow = 0x8002;
inline constexpr std::uint32_t kEventObjectHide = 0x8003;
inline constexpr std::uint32_t kEventObjectFocus = 0x8005;
inline constexpr std::uint32_t kEventObjectLocationChange = 0x800B;
inline constexpr std::uint32_t kEventObjectValueChange = 0x800E;
inline constexpr std::uint32_t kEventMax = 0x7FFFFFFF;

// SetWinEventHook's flags.
inline constexpr std::uint32_t kWinEventOutOfContext = 0x0000;
inline constexpr std::uint32_t kWinEventSkipOwnThread = 0x0001;
inline constexpr std::uint32_t kWinEventSkipOwnProcess = 0x0002;
inline constexpr std::uint32_t kWinEventInContext = 0x0004;

// Object and child ids an event names.
inline constexpr std::int32_t kObjidWindow = 0;
inline constexpr std::int32_t kObjidCaret = -8;
inline constexpr std::int32_t kObjidClient = -4;
inline constexpr std::int32_t kChildidSelf = 0;

// The hook procedure (WINEVENTPROC): the hook, the event, the window it concerns, the object and
// child ids, the thread that raised it and the tick count when it was raised.
using WinEventProc = std::function<void(Hwineventhook hook, std::uint32_t event, Hwnd window, std::int32_t id_object,
                                        std::int32_t id_child, std::uint32_t event_thread, std::uint32_t event_time)>;

// WinEvent hooks (SetWinEventHook, UnhookWinEvent). Only out-of-context hooks exist: the
// procedure runs on the thread that installed the hook, while that thread takes messages
// (GetMessage, PeekMessage), like a message sent to it; a thread that takes none hears nothing.
class WinEvents {
 public:
  virtual ~WinEvents() = default;
  // Events `event_min` to `event_max` of the given process and thread (0: all). Fails with
  // ERROR_INVALID_HOOK_FILTER for an empty range, ERROR_INVALID_FILTER_PROC without a procedure
  // and ERROR_HOOK_NEEDS_HMOD for an in-context hook.
  virtual std::expected<Hwineventhook, std::uint32_t> set_win_event_hook(std::uint32_t event_min,
                                                                         std::uint32_t event_max, WinEventProc proc,
                                                                         std::uint32_t process_id,
                                                                         std::uint32_t thread_id,
                                                                         std::uint32_t flags) = 0;
  // Only the installing thread may remove its hook; events still on their way to it are dropped.
  virtual bool unhook_win_event(Hwineventhook hook) = 0;
};

}  // namespace qm::os
