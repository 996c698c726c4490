#include "app/startup/terminal_text.h"

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "app/startup/build_id.h"
#include "app/startup/version.h"

namespace qm::app {

std::string help_text() {
  return std::string(
      "Usage: quillmere [switch ...]\n"
      "\n"
      "Quillmere keeps a history of what you copy, with a popup picker and a clip library.\n"
      "\n"
      "Switches (in any case; the first four may also be written /name):\n"
      "  --minimized          start in the background without showing a window\n"
      "  --settings           open the main window on its settings screen\n"
      "  --welcome            show the welcome again\n"
      "  --demo               add sample clips to the history\n"
      "  --uninstall-cleanup  undo the program's changes to the system, then exit\n"
      "  -h, --help           print this help and exit\n"
      "  --version            print the version and exit\n"
      "\n"
      "A second start while Quillmere runs hands its switches to the running one and exits.\n"
      "The data folder is \"Quillmere\" in $LOCALAPPDATA, else in $XDG_DATA_HOME, else in\n"
      "~/.local/share; the log is logs/quillmere.log inside it. The simulated desktop's state is\n"
      "kept in $QUILLMERE_OS_ROOT, else $XDG_STATE_HOME/quillmere-os, else\n"
      "~/.local/state/quillmere-os.\n");
}

std::string version_line() { return fmt::format("Quillmere {} (build {})\n", version_text(), build_id()); }

void say_on_stderr(std::string_view text) {
  const std::string line = fmt::format("quillmere: {}\n", text);
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
  (void)std::fflush(stderr);
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace qm::app
