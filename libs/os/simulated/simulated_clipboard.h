#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/clipboard.h"
#include "os/simulated/clipboard_content.h"

namespace qm::os {

class DesktopClock;
class Locale;
class SimulatedWindows;

// What another program puts on the clipboard in one copy. Many programs spread a copy over
// several open/set/close rounds, each of which notifies the listeners once.
struct ForeignCopy {
  Hwnd window = 0;  // the copying program's window, the owner afterwards (0: none)
  std::vector<ClipboardData> formats;
  int rounds = 1;
};

// The calls whose next failures a test can ask for.
enum class ClipboardCall {
  kRegisterFormat,
  kOpen,
  kClose,
  kEmpty,
  kSetData,
  kGetData,
  kGetOwner,
  kAddListener,
  kRemoveListener,
  kGlobalAlloc,
  kGlobalLock,
};

// One entry of the system's own clipboard history: the formats of one copy, as set, its
// identifier and when it was copied (100-nanosecond ticks since 1601-01-01 UTC).
struct ClipboardHistoryItem {
  std::vector<ClipboardData> formats;
  bool pinned = false;
  std::string id;
  std::int64_t timestamp = 0;
};

// The clipboard of the simulated desktop. The program opens it from its threads; other programs
// act through the controls below, from the test's thread, each as one whole step. A program
// that holds the clipboard open keeps it until the desktop's clock passed the hold.
class SimulatedClipboard final : public Clipboard {
 public:
  SimulatedClipboard(DesktopClock& clock, SimulatedWindows& windows, const Locale& locale);
  ~SimulatedClipboard() override;
  SimulatedClipboard(const SimulatedClipboard&) = delete;
  SimulatedClipboard& operator=(const SimulatedClipboard&) = delete;

  std::uint32_t register_clipboard_format(std::string_view name) override;
  std::optional<std::u16string> get_clipboard_format_name(std::uint32_t format, std::size_t max_units) const override;
  std::expected<void, std::uint32_t> open_clipboard(Hwnd window) override;
  std::expected<void, std::uint32_t> close_clipboard() override;
  std::expected<void, std::uint32_t> empty_clipboard() override;
  std::expected<void, std::uint32_t> set_clipboard_data(std::uint32_t format, Hglobal block) override;
  std::expected<Hglobal, std::uint32_t> get_clipboard_data(std::uint32_t format) override;
  std::uint32_t enum_clipboard_formats(std::uint32_t format) const override;
  int count_clipboard_formats() const override;
  std::uint32_t get_clipboard_sequence_number() const override;
  std::expected<Hwnd, std::uint32_t> get_clipboard_owner() const override;
  Hwnd get_open_clipboard_window() const override;
  std::expected<void, std::uint32_t> add_clipboard_format_listener(Hwnd window) override;
  std::expected<void, std::uint32_t> remove_clipboard_format_listener(Hwnd window) override;
  std::expected<Hglobal, std::uint32_t> global_alloc(std::uint32_t flags, std::size_t bytes) override;
  std::expected<std::span<std::uint8_t>, std::uint32_t> global_lock(Hglobal block) override;
  void global_unlock(Hglobal block) override;
  std::size_t global_size(Hglobal block) const override;
  void global_free(Hglobal block) override;
  std::uint32_t drag_query_file(Hglobal drop, std::uint32_t index, std::span<char16_t> buffer) const override;

  // Other programs. A copy waits (up to ten seconds) while one of the program's threads has the
  // clipboard open and fails while another program holds it.
  bool copy(const ForeignCopy& copy);
  // Another program empties the clipboard and closes it again, leaving no formats.
  bool empty_by(Hwnd window);
  // Another program opens the clipboard and keeps it open for `how_long` of the desktop's time.
  void hold_open(Hwnd window, std::chrono::milliseconds how_long);

  // Runs after each close by one of the program's threads that changed the clipboard (outside the
  // facility's lock): a driver of a real desktop carries the program's writes out. Once setting
  // it again returned, the one before runs no more.
  void set_program_write_observer(std::function<void()> observer);

  // The next `times` calls of `call` fail with `error` (any thread's).
  void fail_next(ClipboardCall call, std::uint32_t error, int times = 1);
  void set_sequence_number(std::uint32_t sequence);

  // Observing: the formats as set (no synthesized ones), a format's block, the tick counts of
  // every OpenClipboard, the format listeners.
  std::vector<std::uint32_t> set_formats() const;
  std::optional<Bytes> block_of(std::uint32_t format) const;
  // The text another program reads from the clipboard now (CF_UNICODETEXT up to its terminating
  // zero, as UTF-8); none while it holds no text.
  std::optional<std::string> text_of_another_program() const;
  std::vector<std::uint64_t> open_attempts() const;
  std::vector<Hwnd> listeners() const;
  // Blocks allocated and not yet handed over or freed (a leak shows here).
  std::size_t loose_blocks() const;

  // The system's clipboard history: each copy the clipboard allows into it ("ExcludeClipboard-
  // ContentFromMonitorProcessing" absent, "CanIncludeInClipboardHistory" not zero), newest first,
  // at most 25 besides the pinned ones.
  void set_history_enabled(bool enabled);
  bool history_enabled() const;
  std::vector<ClipboardHistoryItem> history() const;
  void pin_history_item(std::size_t index, bool pinned);
  // Clears the history; pinned items stay.
  void clear_history();
  // An item another copy would have left, put first as it is (the user pinned it long ago, a
  // program wrote formats the clipboard itself never holds together).
  void add_history_item(ClipboardHistoryItem item);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm::os
