#pragma once

namespace qm::os {
class Monitors;
}

namespace qm::platform {

// Whether the user should not be disturbed now: presenting, busy, a full-screen game or away
// (the shell's notification state 1 to 4), else displays that show one picture (the clone
// topology, as with a projector). The configuration is read up to three times while it changes
// under the read; every other failure counts as free to disturb.
bool user_presenting(const os::Monitors& monitors);

}  // namespace qm::platform
