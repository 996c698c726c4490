#include "core/icons/plain_host.h"

namespace qm {

bool is_plain_host(std::string_view host) {
  if (host.empty() || host.size() > kPlainHostMaxBytes) return false;
  if (host.front() == '-' || host.front() == '.') return false;
  bool dot = false;
  bool letter_or_hyphen = false;
  for (char c : host) {
    if (c == '.') {
      dot = true;
    } else if ((c >= 'a' && c <= 'z') || c == '-') {
      letter_or_hyphen = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dot && letter_or_hyphen;
}

}  // namespace qm
