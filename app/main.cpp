#include <cstdio>

#include "app/version.h"

int main() {
  std::printf("quillmere %s\n", qm::app::version_text());
  return 0;
}
