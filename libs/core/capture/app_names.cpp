#include "core/capture/app_names.h"

#include <array>
#include <string>

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm {
namespace {

constexpr std::array<std::string_view, 14> kBrowserProcesses = {
    "arc",     "zen",     "brave",   "opera",    "chrome",   "floorp",    "msedge",
    "firefox", "thorium", "vivaldi", "chromium", "iexplore", "waterfox", "librewolf",
};

}  // namespace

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

bool is_browser_process(std::string_view process_name) {
  const std::string name = ascii_lower(bare_program_name(process_name));
  for (std::string_view browser : kBrowserProcesses) {
    if (name == browser) return true;
  }
  return false;
}

}  // namespace qm
