#include "core/store/triggers.h"

#include "core/common/utf8.h"

namespace qm {

bool triggers_collide(TriggerText a, TriggerText b) {
  if (a.text == b.text) return true;
  if (!a.ignore_case && !b.ignore_case) return false;
  return unicode_lower(a.text) == unicode_lower(b.text);
}

std::optional<std::string> clean_trigger(const std::optional<std::string>& trigger) {
  if (!trigger) return std::nullopt;
  std::string valid = utf8_error(*trigger) ? utf8_lossy(*trigger) : *trigger;
  auto trimmed = trim_unicode(valid);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace qm
