#include "browser_protocol/identity.h"

#include "base/utf8.h"

namespace qm::browser_protocol {

bool is_windows_path(std::string_view path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive || path.starts_with("\\\\");
}

std::vector<std::string> allowed_extension_origins() {
  return {"chrome-extension://" + std::string(kExtensionId) + "/"};
}

bool is_allowed_extension_origin(std::string_view origin) {
  for (const std::string& allowed : allowed_extension_origins()) {
    if (origin == allowed) return true;
  }
  return false;
}

std::string expected_host_path(std::string_view own_program_path) {
  const std::size_t cut = own_program_path.find_last_of("\\/");
  const std::string_view folder =
      cut == std::string_view::npos ? std::string_view() : own_program_path.substr(0, cut + 1);
  return std::string(folder) + std::string(kHostProgramName);
}

bool same_path(std::string_view a, std::string_view b) {
  if (is_windows_path(a) && is_windows_path(b)) return unicode_lower(utf8_lossy(a)) == unicode_lower(utf8_lossy(b));
  return a == b;
}

}  // namespace qm::browser_protocol
