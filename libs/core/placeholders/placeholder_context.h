#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/placeholders/expand_placeholders.h"

namespace qm {

// What the clips of one page (one list answer, one form's slots) share while their placeholders
// are filled: the clipboard text, which depends on the moment rather than on the clip. The source
// is asked the first time a clip needs it and its answer, nothing included, holds for the page;
// a page whose clips need no clipboard text never asks. Used by one thread at a time.
class PlaceholderContext {
 public:
  explicit PlaceholderContext(ClipboardReader source) : source_(std::move(source)) {}
  PlaceholderContext(const PlaceholderContext&) = delete;
  PlaceholderContext& operator=(const PlaceholderContext&) = delete;

  // The clipboard text for the page.
  const std::optional<std::string>& clipboard_text();

  // A reader for one expansion that answers from this context; valid while the context lives.
  ClipboardReader reader();

 private:
  ClipboardReader source_;
  bool asked_ = false;
  std::optional<std::string> answer_;
};

}  // namespace qm
