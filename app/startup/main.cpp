#include <cstdio>

#include "app/startup/panic_log.h"
#include "app/startup/version.h"

int main() {
  // First of all, so that a panic anywhere in the start leaves its line in the log.
  qm::app::install_panic_log();
  std::printf("quillmere %s\n", qm::app::version_text());
  return 0;
}
