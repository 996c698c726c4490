#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "base/platform_error.h"
#include "core/clipboard/opt_out_mode.h"
#include "core/store/clips/rich_parts.h"

namespace qm {

// What a paste or a copy writes to the clipboard.
namespace paste_content {
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
struct Rich {
  std::string text;
  RichParts rich;
  bool operator==(const Rich&) const = default;
};
struct Files {
  std::vector<std::string> paths;
  bool operator==(const Files&) const = default;
};
struct Picture {
  Bytes png;
  bool operator==(const Picture&) const = default;
};
}  // namespace paste_content
using PasteContent = std::variant<paste_content::Text, paste_content::Rich, paste_content::Files,
                                  paste_content::Picture>;

// Text and rich content take a text field; files and pictures do not need one.
inline bool is_text_content(const PasteContent& content) { return content.index() < 2; }

// How one paste goes, given by its caller.
struct PasteOptions {
  std::uint64_t restore_delay_ms = 500;  // after the keys, before the saved clipboard goes back
  std::uint16_t erase_count = 0;         // Backspace presses before Ctrl+V
  OptOutMode opt_out = OptOutMode::None;
  bool restore_previous = false;  // save the clipboard first and put it back afterwards
  bool only_if_in_front = false;  // paste only into the foreground window; never activate another
  bool check_focus = false;       // refuse when the focused element cannot take this content
  bool operator==(const PasteOptions&) const = default;
};

// Why the clip was only put on the clipboard.
enum class ClipboardOnlyReason : std::uint8_t { NoTarget, NotActivated, Elevated, ElevatedNotActivated };
inline constexpr std::array<std::string_view, 4> kClipboardOnlyReasonNames = {"NoTarget", "NotActivated", "Elevated",
                                                                              "ElevatedNotActivated"};
inline std::string_view clipboard_only_reason_name(ClipboardOnlyReason reason) {
  return kClipboardOnlyReasonNames[static_cast<std::size_t>(reason)];
}

// How the target came to the front (for the log).
enum class ActivationMethod : std::uint8_t { AlreadyInFront, SetForeground, AttachedInput, AltTap };
inline constexpr std::array<std::string_view, 4> kActivationMethodNames = {"AlreadyInFront", "SetForeground",
                                                                           "AttachedInput", "AltTap"};

// What the field reader says the focused element of the foreground window takes.
enum class PasteFocus : std::uint8_t { Text, NotText, Page, TextOnly, Unknown };
inline constexpr std::array<std::string_view, 5> kPasteFocusNames = {"Text", "NotText", "Page", "TextOnly", "Unknown"};
inline std::string_view paste_focus_name(PasteFocus focus) { return kPasteFocusNames[static_cast<std::size_t>(focus)]; }

// Whether a paste of this content goes on after the field reader's answer.
bool focus_allows_paste(PasteFocus focus, const PasteContent& content);

// What became of `paste_into_target`.
namespace paste_report {
struct ClipboardOnly {
  ClipboardOnlyReason reason = ClipboardOnlyReason::NoTarget;
  bool operator==(const ClipboardOnly&) const = default;
};
struct Pasted {
  bool restored = false;  // the clipboard's earlier content was put back
  bool operator==(const Pasted&) const = default;
};
struct NoTextField {
  bool operator==(const NoTextField&) const = default;
};
struct Failed {
  bool operator==(const Failed&) const = default;
};
}  // namespace paste_report
using PasteReport = std::variant<paste_report::ClipboardOnly, paste_report::Pasted, paste_report::NoTextField,
                                 paste_report::Failed>;

// The paste service of the platform: it puts content into another program through the clipboard
// and synthetic keys. Any thread may call it; a paste blocks its caller for its waits.
class PastePlatform {
 public:
  virtual ~PastePlatform() = default;

  // Writes the content, brings the target (0: none) to the front and sends the paste keys; with
  // `restore_previous` the earlier clipboard comes back after the delay unless someone wrote
  // meanwhile. Never an error: failures are logged and reported as `Failed`.
  virtual PasteReport paste_into_target(PasteContent content, std::uint64_t target, PasteOptions options) = 0;
  // Only writes the content to the clipboard, as the program's own write.
  virtual std::expected<void, PlatformError> write_for_paste(PasteContent content, OptOutMode mode) = 0;
  // Ctrl+C or Ctrl+X to whatever has the keyboard focus; true when every event was injected.
  virtual bool send_copy_keys() = 0;
  virtual bool send_cut_keys() = 0;
};

}  // namespace qm
