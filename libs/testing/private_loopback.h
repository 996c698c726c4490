#pragma once

namespace qm::testing {

// Moves this process into a network namespace of its own whose loopback is up with multicast, so
// mDNS between its children never leaves it. False when no namespace could be made (not root).
bool private_loopback();

}  // namespace qm::testing
