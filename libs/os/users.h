#pragma once

#include <string>

namespace qm::os {

// The signed-in user of the simulated desktop. Per-user state (the data-protection secret, the
// current-user registry hive) is kept apart by this name. Defaults to the Linux user.
std::string current_user();

// Switches the signed-in user; tests use it to act as another account.
void set_current_user(std::string name);

}  // namespace qm::os
