#include "app/startup/master_key_seal.h"

#include "base/atomic_file.h"
#include "base/expected_macros.h"
#include "base/log.h"
#include "core/crypto/data_folder.h"
#include "core/crypto/master_key.h"
#include "core/crypto/startup_paths.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_protect.h"
#include "platform/keyring/keyring_data_protection.h"
#include "platform/keyring/secret_service_keyring.h"
#include "platform/data_protection/system_data_protection.h"

namespace qm::app {

namespace {

log::Logger& seal_log() { return log::get("quillmere_lib::startup"); }

}  // namespace

MasterKeySeal choose_master_key_seal(os::Desktop& desktop, const std::filesystem::path& data_dir, bool session_keyring) {
  auto file_seal = std::make_shared<const platform::SystemDataProtection>(desktop.protect());
  if (!session_keyring)
    return {std::make_shared<const platform::KeyringDataProtection>("this run leaves the session keyring alone", file_seal),
            false};
  auto keyring = platform::SecretServiceKeyring::open(data_dir);
  if (!keyring) {
    seal_log().warn("no session keyring ({}): the master key is sealed with the secret file of the state folder, "
                    "which a copy of the home folder carries along",
                    keyring.error());
    return {std::make_shared<const platform::KeyringDataProtection>(keyring.error(), file_seal), false};
  }
  seal_log().info("the master key is sealed through the session keyring");
  return {std::make_shared<const platform::KeyringDataProtection>(std::move(*keyring), file_seal), true};
}

std::expected<void, StoreError> move_master_key_seal(const MasterKeySeal& seal, const StartupPaths& paths,
                                                     const MasterKey& key, os::Desktop& desktop) {
  if (!seal.keyring) return {};
  QM_ASSIGN_OR_RETURN(const Bytes stored, read_file(paths.master_key_path()), StoreError::io);
  if (!platform::KeyringDataProtection::sealed_by_keyring(stored)) {
    QM_TRY(write_master_key(paths, key));
    seal_log().info("{}: the master key is now sealed through the session keyring", paths.master_key_path().string());
  }
  // Only now that no key of this folder needs it: a copy of it would open the history.
  auto removed = desktop.protect().remove_user_secret();
  if (!removed) {
    seal_log().warn("the earlier seal's secret file could not be removed: {}", removed.error().message());
  } else if (*removed) {
    seal_log().info("removed the earlier seal's secret file");
  }
  return {};
}

}  // namespace qm::app
