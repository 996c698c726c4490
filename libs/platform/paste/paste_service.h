#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/clipboard/clip_platform.h"
#include "core/clipboard/paste_platform.h"

namespace qm::os {
class Clipboard;
class DesktopClock;
class Input;
class Processes;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// What the paste service calls of the system besides the clipboard service.
struct PasteSystem {
  os::Windows& windows;
  os::Input& input;
  const os::Threads& threads;
  os::Processes& processes;
  const os::Clipboard& clipboard;  // the sequence number only
  os::DesktopClock& clock;         // every wait
};

// Classifies the focused element of the foreground window, waiting at most `limit` for the
// answer; none when the reader cannot be had, the job cannot be sent or no answer came in time.
using UrgentFieldReader = std::function<std::optional<PasteFocus>(std::chrono::milliseconds limit)>;

// The paste service: the clip through the clipboard service, the target brought to the front by
// the activation ladder, one batch of synthetic keys, and the earlier clipboard put back. It keeps
// nothing between calls and serialises nothing: callers hold their own paste lock.
class PasteService final : public PastePlatform {
 public:
  PasteService(std::shared_ptr<ClipPlatform> clipboard, PasteSystem system, UrgentFieldReader field_reader = {});

  PasteReport paste_into_target(PasteContent content, std::uint64_t target, PasteOptions options) override;
  std::expected<void, PlatformError> write_for_paste(PasteContent content, OptOutMode mode) override;
  bool send_copy_keys() override;
  bool send_cut_keys() override;

 private:
  std::optional<ActivationMethod> bring_to_front(std::uint64_t target);
  bool in_front(std::uint64_t target) const;
  bool poll_in_front(std::uint64_t target, int waits);
  bool target_elevated(std::uint64_t target) const;
  bool focus_refuses(const PasteContent& content);
  std::expected<PasteReport, PlatformError> write_and_send_paste(PasteContent content, const PasteOptions& options);
  std::expected<PasteReport, PlatformError> write_clipboard_only(const PasteContent& content, OptOutMode mode,
                                                                 ClipboardOnlyReason reason);
  bool send_chord(std::uint32_t vk, std::string_view action);

  std::shared_ptr<ClipPlatform> clipboard_;
  PasteSystem system_;
  UrgentFieldReader field_reader_;
};

}  // namespace qm::platform
