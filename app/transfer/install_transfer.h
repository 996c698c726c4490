#pragma once

#include <filesystem>

namespace qm::app {

class StateStore;

// Registers the transfer subsystem's record: the import file held between the page's commands,
// and the data folder whose log the log export packs.
void install_transfer(StateStore& records, const std::filesystem::path& data_dir);

}  // namespace qm::app
