#include "app/startup/uninstall_cleanup.h"

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "platform/autostart/autostart_entry.h"

namespace qm::app {

int uninstall_cleanup(os::Desktop& desktop) {
  int code = 0;
  const platform::AutostartEntry autostart(desktop.registry(), desktop.processes());
  if (!autostart.autostart_set(false)) code |= 1;
  return code;
}

}  // namespace qm::app
