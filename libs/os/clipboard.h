#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/geometry.h"

namespace qm::os {

// A movable global memory block, as GlobalAlloc gives it; 0 is none.
using Hglobal = std::uint64_t;

// Predefined clipboard formats.
inline constexpr std::uint32_t kCfText = 1;
inline constexpr std::uint32_t kCfBitmap = 2;
inline constexpr std::uint32_t kCfOemText = 7;
inline constexpr std::uint32_t kCfDib = 8;
inline constexpr std::uint32_t kCfUnicodeText = 13;
inline constexpr std::uint32_t kCfHdrop = 15;
inline constexpr std::uint32_t kCfLocale = 16;
inline constexpr std::uint32_t kCfDibV5 = 17;
// Registered formats take ids from here up to 0xFFFF.
inline constexpr std::uint32_t kFirstRegisteredFormat = 0xC000;

// GlobalAlloc.
inline constexpr std::uint32_t kGmemMoveable = 0x0002;
inline constexpr std::uint32_t kGmemZeroInit = 0x0040;

// DragQueryFileW's index that asks for the number of files.
inline constexpr std::uint32_t kDragQueryCount = 0xFFFFFFFF;

// The clipboard and the global memory its blocks live in. Calls that fail answer the Win32 error
// code the system would leave as the thread's last error. The clipboard is opened by a thread
// (for a window, or none); only that thread may empty it, set and get its data and close it.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // The format registry: the same name (compared ignoring case) always gives the same id; 0 when
  // the name is empty or the registry is full. Names of predefined formats are not known here.
  virtual std::uint32_t register_clipboard_format(std::string_view name) = 0;
  // The registered name of a format, cut to `max_units` - 1 UTF-16 units; none for a predefined
  // or unknown id (GetClipboardFormatNameW answering 0).
  virtual std::optional<std::u16string> get_clipboard_format_name(std::uint32_t format,
                                                                  std::size_t max_units) const = 0;

  virtual std::expected<void, std::uint32_t> open_clipboard(Hwnd window) = 0;
  virtual std::expected<void, std::uint32_t> close_clipboard() = 0;
  // Frees the data, makes the opener's window the owner and advances the sequence number.
  virtual std::expected<void, std::uint32_t> empty_clipboard() = 0;
  // Hands the block to the system (it frees it from now on) under `format`; a format set again
  // replaces its block in place. Advances the sequence number.
  virtual std::expected<void, std::uint32_t> set_clipboard_data(std::uint32_t format, Hglobal block) = 0;
  // The block of a format on the clipboard, made on request for a format the system synthesizes.
  virtual std::expected<Hglobal, std::uint32_t> get_clipboard_data(std::uint32_t format) = 0;
  // The format after `format` (0: the first) in the order they were set, synthesized ones after
  // their sources; 0 at the end. Needs the clipboard open.
  virtual std::uint32_t enum_clipboard_formats(std::uint32_t format) const = 0;
  virtual int count_clipboard_formats() const = 0;
  virtual std::uint32_t get_clipboard_sequence_number() const = 0;
  // The window that emptied the clipboard last; it may have been destroyed since.
  virtual std::expected<Hwnd, std::uint32_t> get_clipboard_owner() const = 0;
  virtual Hwnd get_open_clipboard_window() const = 0;

  // Format listeners receive WM_CLIPBOARDUPDATE, posted, after each close that changed the
  // clipboard.
  virtual std::expected<void, std::uint32_t> add_clipboard_format_listener(Hwnd window) = 0;
  virtual std::expected<void, std::uint32_t> remove_clipboard_format_listener(Hwnd window) = 0;

  // Global memory. A locked block's bytes stay where they are until it is unlocked; the size may
  // exceed what was written into it.
  virtual std::expected<Hglobal, std::uint32_t> global_alloc(std::uint32_t flags, std::size_t bytes) = 0;
  virtual std::expected<std::span<std::uint8_t>, std::uint32_t> global_lock(Hglobal block) = 0;
  virtual void global_unlock(Hglobal block) = 0;
  // 0 for a handle that is no block.
  virtual std::size_t global_size(Hglobal block) const = 0;
  virtual void global_free(Hglobal block) = 0;

  // A CF_HDROP block's file list, read in either character width: with kDragQueryCount the number
  // of files; with an empty buffer the length of file `index` in UTF-16 units; otherwise copies at
  // most buffer.size() - 1 units and a zero, answering the units copied. 0 for what is not there.
  virtual std::uint32_t drag_query_file(Hglobal drop, std::uint32_t index, std::span<char16_t> buffer) const = 0;
};

}  // namespace qm::os
