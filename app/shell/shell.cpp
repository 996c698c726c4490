#include "app/shell/shell.h"

#include <fmt/format.h>

#include "base/quoted_text.h"

namespace qm::app {

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string command_not_found(std::string_view command) {
  return fmt::format("Command {} not found", quote(command, "", ""));
}

}  // namespace qm::app
