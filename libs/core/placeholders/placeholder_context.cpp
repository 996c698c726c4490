#include "core/placeholders/placeholder_context.h"

namespace qm {

const std::optional<std::string>& PlaceholderContext::clipboard_text() {
  if (!asked_) {
    asked_ = true;
    if (source_) answer_ = source_();
  }
  return answer_;
}

ClipboardReader PlaceholderContext::reader() {
  return [this] { return clipboard_text(); };
}

}  // namespace qm
