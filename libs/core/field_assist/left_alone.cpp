#include "core/field_assist/left_alone.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/capture/app_names.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, 7> kShellHosts = {
    "lockapp", "searchui", "searchapp", "searchhost", "textinputhost", "shellexperiencehost", "startmenuexperiencehost"};

}  // namespace

bool is_shell_host_process(std::string_view process_name) {
  std::string name = ascii_lower(trim_unicode(process_name));
  // ".exe" alone is a name, not an extension.
  if (name.size() > 4 && name.ends_with(".exe")) name.resize(name.size() - 4);
  return std::ranges::find(kShellHosts, name) != kShellHosts.end();
}

bool program_is_excluded(std::string_view process_name, std::string_view display_name,
                         const std::vector<std::string>& excluded_apps,
                         const std::vector<std::string>& blocked_processes) {
  const auto matches = [&](const std::string& entry) {
    return app_name_matches(entry, process_name, display_name.empty() ? std::nullopt : std::optional(display_name));
  };
  return std::ranges::any_of(excluded_apps, matches) || std::ranges::any_of(blocked_processes, matches);
}

}  // namespace qm
