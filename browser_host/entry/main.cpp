// The browser host program: started by the browser for the extension, with the extension's
// origin as its first argument and the browser's pipes as its standard input and output.

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "browser_host/host_relay.h"
#include "os/simulated/os_root.h"
#include "os/simulated/system_pipes.h"
#include "os/simulated/system_processes.h"

int main(int argc, char** argv) {
  // A browser that closed its end fails a write instead of ending the process.
  ::signal(SIGPIPE, SIG_IGN);
  qm::os::SystemProcesses processes;
  qm::os::SystemPipes pipes(qm::os::pipe_folder(qm::os::os_root()));
  qm::browser_host::HostSystem system{
      .processes = processes,
      .pipes = pipes,
      .wait = [](std::chrono::milliseconds how_long) { std::this_thread::sleep_for(how_long); },
      .report =
          [](std::string_view line) {
            // Without standard error the line is dropped; the exit code stays.
            (void)!::write(STDERR_FILENO, line.data(), line.size());
          },
  };
  return qm::browser_host::run_host_relay(system, qm::browser_host::origin_argument(argc, argv),
                                          {.input = STDIN_FILENO, .output = STDOUT_FILENO});
}
