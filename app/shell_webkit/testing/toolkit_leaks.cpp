// Only this test binary's own code is held to the leak checker, not the toolkit's caches.

#include "tests/support/toolkit_leaks.h"

extern "C" const char* __lsan_default_suppressions() { return qm::testing::kToolkitLeakSuppressions; }
