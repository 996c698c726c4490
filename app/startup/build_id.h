#pragma once

namespace qm::app {

// The build's identity: the commit it was built from and the build type ("1a2b3c4d5e6f, Release").
const char* build_id();

}  // namespace qm::app
