#pragma once

namespace qm::app {

const char* version_text();

}  // namespace qm::app
