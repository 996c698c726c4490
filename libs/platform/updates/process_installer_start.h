#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/updates/update_server.h"

namespace qm::os {
class Processes;
}

namespace qm::platform {

// Starts a tested package's installer through the system's processes: the package is written to a
// new file in `folder` (created 0700) that only the user may read, write and run (0700, created
// exclusively, never through a link), then started with "--passive" for the passive install mode.
class ProcessInstallerStart final : public InstallerStart {
 public:
  ProcessInstallerStart(os::Processes& processes, std::filesystem::path folder);

  std::expected<void, std::string> start_installer(ByteView package, std::string_view version) override;

 private:
  os::Processes& processes_;
  std::filesystem::path folder_;
};

}  // namespace qm::platform
