#include "core/capture/app_names.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm {

std::string_view bare_program_name(std::string_view name) {
  name = trim_unicode(name);
  if (ends_with_ascii_ci(name, ".exe")) name.remove_suffix(4);
  return name;
}

bool app_name_matches(std::string_view entry, std::string_view first, std::optional<std::string_view> second) {
  entry = bare_program_name(entry);
  if (entry.empty()) return false;
  if (equals_ascii_ci(entry, bare_program_name(first))) return true;
  return second && equals_ascii_ci(entry, bare_program_name(*second));
}

}  // namespace qm
