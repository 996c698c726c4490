#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/crypto/master_key.h"

namespace qm::platform {

// Why the keyring gave no sealing secret.
struct KeyringFailure {
  enum class Kind {
    kLocked,    // the keyring that holds (or would hold) the secret is locked
    kAbsent,    // the service has no default keyring to keep a secret in
    kDenied,    // the service refused the request
    kNoSecret,  // the keyring is whole and unlocked, and holds no secret for this data folder
    kFailed,    // the service or the bus failed
  };
  Kind kind = Kind::kFailed;
  std::string message;  // the service's own words, for kDenied and kFailed
};

// The session keyring, reached through the Secret Service (libsecret) on the session bus, as the
// keeper of one data folder's sealing secret: 32 random bytes in an item of the program's own
// schema "app.quillmere.DataProtection", whose attribute "data-folder" is the folder's absolute
// path. Nothing here unlocks a keyring or asks the user anything: a locked keyring is answered
// as locked. Calls are serialised; any thread may make them.
class SecretServiceKeyring {
 public:
  // The keyring, when the session bus offers the Secret Service: its name has an owner or can be
  // started. Otherwise the reason ("no session bus", ...). A bus is never launched for this.
  static std::expected<SecretServiceKeyring, std::string> open(const std::filesystem::path& data_dir);

  // The folder's secrets in the unlocked keyrings (one, unless an item was copied between
  // keyrings); kLocked when only a locked one holds some.
  std::expected<std::vector<MasterKey>, KeyringFailure> find_secrets() const;
  // The folder's secret; a new random one, stored in the default keyring, when no keyring holds
  // one (kLocked when a locked one does).
  std::expected<MasterKey, KeyringFailure> find_or_make_secret() const;
  // Whether a secret of the folder missing from the unlocked keyrings is missing for good: every
  // keyring is unlocked (one that is locked from the start shows no items at all) and there is a
  // default one. kLocked or kAbsent otherwise.
  std::expected<void, KeyringFailure> whole() const;

  // The "data-folder" attribute of this folder's item.
  const std::string& folder() const { return folder_; }

 private:
  explicit SecretServiceKeyring(std::string folder) : folder_(std::move(folder)) {}

  std::string folder_;
};

}  // namespace qm::platform
