#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/platform_error.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/clipboard/opt_out_mode.h"
#include "core/store/clips/rich_parts.h"

namespace qm {

// Receives every settled clipboard change that gave a snapshot.
using SnapshotHandler = std::function<void(ClipboardSnapshot)>;
// Receives, after a change that gave none, whether the clipboard now holds no formats at all.
using NoSnapshotHandler = std::function<void(bool)>;

// The clipboard as the platform services give it. Every operation does its system calls on the
// message thread; the slots are in this order.
class ClipPlatform {
 public:
  virtual ~ClipPlatform() = default;

  virtual std::expected<void, PlatformError> start_clipboard_listener(SnapshotHandler handler) = 0;
  virtual void set_no_snapshot_handler(NoSnapshotHandler handler) = 0;
  virtual void stop_clipboard_listener() = 0;
  virtual bool clipboard_listener_active() const = 0;
  virtual std::expected<void, PlatformError> write_clipboard_text(std::string text, OptOutMode mode) = 0;
  virtual std::expected<void, PlatformError> write_clipboard_rich(std::string text, RichParts rich,
                                                                  OptOutMode mode) = 0;
  virtual std::expected<void, PlatformError> write_clipboard_files(std::vector<std::string> paths,
                                                                   OptOutMode mode) = 0;
  virtual std::expected<void, PlatformError> write_clipboard_picture(Bytes png, OptOutMode mode) = 0;
  virtual std::expected<std::optional<ClipboardSnapshot>, PlatformError> read_clipboard_on_thread() = 0;
  virtual std::expected<std::optional<ClipboardSnapshot>, PlatformError> read_clipboard_text() = 0;
  virtual std::expected<void, PlatformError> write_clipboard_content(ClipboardSnapshot snapshot) = 0;
  // Runs `work`, which calls the operations above, in one turn of the message thread, so that a
  // read and a write made together hand over to it once. The work owns what it uses: it may run
  // on after a caller that gave up waiting. Errors are the hand-over's; the work keeps its own.
  virtual std::expected<void, PlatformError> in_one_turn(std::move_only_function<void()> work) {
    work();
    return {};
  }
};

}  // namespace qm
