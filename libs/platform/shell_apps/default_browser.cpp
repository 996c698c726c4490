#include "platform/shell_apps/default_browser.h"

#include "base/ascii.h"
#include "os/system_shell.h"
#include "platform/foreground/process_facts.h"

namespace qm::platform {

std::optional<BrowserApp> default_browser_app(os::SystemShell& shell, os::Processes& processes) {
  constexpr std::uint32_t kFlags = os::kAssocfIsProtocol | os::kAssocfNoTruncate;
  std::uint32_t length = 0;
  shell.assoc_query_string(kFlags, os::kAssocstrExecutable, "https", "open", nullptr, &length);
  if (length == 0) return std::nullopt;
  std::string reported;
  if (shell.assoc_query_string(kFlags, os::kAssocstrExecutable, "https", "open", &reported, &length) < 0)
    return std::nullopt;
  std::string path = reported.substr(0, reported.find('\0'));
  if (path.empty() || !ends_with_ascii_ci(path, ".exe")) return std::nullopt;
  auto described = file_description_of(processes, path);
  if (described) described = tidy_file_description(*described);
  return BrowserApp{described.value_or(process_name_of_path(path)), std::move(path)};
}

}  // namespace qm::platform
