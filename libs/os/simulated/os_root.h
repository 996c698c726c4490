#pragma once

#include <filesystem>

namespace qm::os {

// Where the simulated system keeps its persistent state (registry hives, the data-protection
// secret): QUILLMERE_OS_ROOT, else $XDG_STATE_HOME/quillmere-os, else ~/.local/state/quillmere-os
// (the home folder as home_dir() finds it).
std::filesystem::path os_root();

}  // namespace qm::os
