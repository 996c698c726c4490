#pragma once

#include <expected>
#include <filesystem>

#include "base/platform_error.h"

namespace qm::os {
class SystemShell;
}

namespace qm::platform {

// Opens `folder` in the file manager (the shell's "open"); "ShellExecuteW: Win32 error …" when
// the shell refuses.
std::expected<void, PlatformError> open_folder(os::SystemShell& shell, const std::filesystem::path& folder);

}  // namespace qm::platform
