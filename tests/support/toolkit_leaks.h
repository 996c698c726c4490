#pragma once

namespace qm::testing {

// The toolkit and the web engine keep caches for the life of the process (fonts, the script
// engine's tables) that the leak checker of the sanitizer build would report at exit: these
// suppressions leave them out, for the test binaries and the program's runs under a display alike.
inline constexpr const char* kToolkitLeakSuppressions =
    "leak:libfontconfig.so\n"
    "leak:libjavascriptcoregtk-4.1.so\n";

}  // namespace qm::testing
