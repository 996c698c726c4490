#pragma once

#include <filesystem>
#include <optional>

#include "platform/autostart/xdg_autostart.h"

namespace qm::os {
class Desktop;
}

namespace qm::app {

// The id of the one-off Win+V registration that checks whether the chord is free again.
inline constexpr int kWinVProbeId = 21334;

// Where the uninstall road finds what the program left outside the registry.
struct UninstallPlaces {
  // None when the data folder cannot be computed: the browsers' keys still go, but the host's
  // manifest cannot be found, which counts as a failed step.
  std::optional<std::filesystem::path> data_dir;
  // The Linux desktop's autostart entry, removed with the Run value.
  std::optional<platform::XdgAutostart> desktop_autostart;
};

// The uninstaller's road: undoes the program's changes to the system outside its data folder and
// answers the exit code: bit 0 when an undo step failed, bit 1 when Win+V was handed back and is
// still free (Explorer takes it at its next start). Every undo step runs whatever the earlier
// ones reported. No log file, no lock, no window.
int uninstall_cleanup(os::Desktop& desktop, const UninstallPlaces& places);

}  // namespace qm::app
