#pragma once

#include <expected>
#include <filesystem>
#include <memory>

#include "base/store_error.h"

namespace qm {
class DataProtection;
class StartupPaths;
struct MasterKey;
}  // namespace qm

namespace qm::os {
class Desktop;
}

namespace qm::app {

// How this run seals the master key: through the session keyring when the session bus offers
// the Secret Service, else with the desktop's own data protection, whose secret is a file of the
// user's state folder (said once, as a warning). Either way a key sealed the other way is still
// read, or refused as unreachable without being taken for damaged data.
struct MasterKeySeal {
  std::shared_ptr<const DataProtection> protection;
  bool keyring = false;
};

// With `session_keyring` false (tests, benchmarks) the run never looks for a keyring and the
// desktop's own data protection seals, without a warning.
MasterKeySeal choose_master_key_seal(os::Desktop& desktop, const std::filesystem::path& data_dir, bool session_keyring);

// Once the run's key is settled and the run seals through the keyring: a "master.key" still
// sealed the earlier way is sealed anew through the keyring (written via "master.key.tmp"),
// and the earlier seal's secret file is removed, so that a copy of the home folder no longer
// opens the history. An error (the keyring cannot seal, the file cannot be written) ends the
// start with "master.key" as it was.
std::expected<void, StoreError> move_master_key_seal(const MasterKeySeal& seal, const StartupPaths& paths,
                                                     const MasterKey& key, os::Desktop& desktop);

}  // namespace qm::app
