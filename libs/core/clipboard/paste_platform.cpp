#include "core/clipboard/paste_platform.h"

namespace qm {

bool focus_allows_paste(PasteFocus focus, const PasteContent& content) {
  const bool text = is_text_content(content);
  switch (focus) {
    case PasteFocus::Text: return true;
    case PasteFocus::NotText: return !text;
    case PasteFocus::Page: return false;
    case PasteFocus::TextOnly: return text;
    case PasteFocus::Unknown: return true;
  }
  return true;
}

}  // namespace qm
