#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/bridge_state.h"
#include "app/field_assist/field_paste/field_paste.h"
#include "core/assignments/focused_field.h"

namespace qm::app {

// The page's answer to an insert, as the bridge hands it over: inserted, not taken here (use the
// desktop paste), refused (a sensitive field).
using PageInsertAnswer = InsertAnswer;
// One insert awaiting its answer: the reply channel, its deadline, its connection.
using PendingPageRequest = PendingAnswers<InsertAnswer>::Pending;
// The message the extension is sent.
using InsertRequest = browser_protocol::to_extension::Insert;

// The text standing before the caret that the insert replaces.
struct PageReplace {
  std::string text;
  bool ignore_case = false;
};

// A clip going into a web-page field through the browser extension, with the desktop paste to
// fall back on.
struct PagePasteJob {
  std::uint32_t browser_pid = 0;
  std::uint32_t page_field = 0;
  std::string text;
  std::optional<PageReplace> replace;
  DesktopPasteJob fallback;  // its capture token is the job's
};

inline constexpr auto kInsertExpiresIn = std::chrono::milliseconds(400);
inline constexpr auto kInsertWait = std::chrono::milliseconds(700);

// The first connection, in key order, of that browser process that may write into its page now
// and whose field report names that field.
std::optional<std::uint64_t> page_connection_for_field(const BridgeState& bridge, std::uint32_t browser_pid,
                                                       std::uint32_t page_field);

// The text the page is sent: plain text, or a rich clip's plain text unless the field is a
// document (which takes rich text through the clipboard); none when the page route is closed
// (nothing, or more than 65,536 bytes).
std::optional<std::string> page_paste_text(const PasteContent& content, ControlKind control);

// Moves the job onto the blocking pool and returns at once.
void start_page_paste(std::shared_ptr<const FieldPaste> paste, PagePasteJob job);
// The job's body: the insert sent and its answer awaited (700 ms); no usable connection, or "not
// here", falls back to the desktop paste; a refusal or no answer sends the accept key on.
void paste_into_page_field(const FieldPaste& paste, PagePasteJob job);

}  // namespace qm::app
