#include "platform/shell_apps/open_folder.h"

#include "os/system_shell.h"

namespace qm::platform {

std::expected<void, PlatformError> open_folder(os::SystemShell& shell, const std::filesystem::path& folder) {
  // Values up to 32 are the shell's error codes.
  const std::int64_t result = shell.shell_execute("open", folder.string(), "");
  if (result > 32) return {};
  return std::unexpected(
      PlatformError::win32("ShellExecuteW", hresult_from_last_error(static_cast<std::int32_t>(result))));
}

}  // namespace qm::platform
