#include "core/clipboard/system_history.h"

namespace qm {

std::string HistoryError::text() const {
  if (is_disabled()) return "the clipboard history is switched off";
  if (is_denied()) return "access to the clipboard history was denied";
  return "the clipboard history failed: " + std::get<Failed>(kind).message;
}

}  // namespace qm
