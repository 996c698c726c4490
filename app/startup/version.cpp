#include "app/startup/version.h"

#include "app/configuration/app_configuration.h"

namespace qm::app {

const char* version_text() { return kVersionText.data(); }

}  // namespace qm::app
