#include "app/startup/version.h"

namespace qm::app {

const char* version_text() { return "0.1.0"; }

}  // namespace qm::app
