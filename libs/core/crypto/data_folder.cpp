#include "core/crypto/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/expected_macros.h"
#include "base/platform_error.h"
#include "base/private_files.h"
#include "core/crypto/crypto_log.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// A new folder named `wanted`, or "<wanted>-2", ... when that name is taken: a second set-aside
// within the same second must never mix its files into the first one's folder.
std::expected<fs::path, StoreError> create_fresh_folder(const fs::path& wanted) {
  std::error_code ec;
  fs::create_directories(wanted.parent_path(), ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  for (;;) {
    fs::path folder = unused_path(wanted);
    // As private as the data it receives.
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return std::unexpected(StoreError::io(std::error_code(errno, std::generic_category())));
    // Someone made it between the check and the creation: look again.
  }
}

std::expected<void, StoreError> move_into(const fs::path& item, const fs::path& folder) {
  std::error_code ec;
  fs::rename(item, folder / item.filename(), ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  return {};
}

// A new random key and its wrapped form, made before anything is moved or written: when the
// data protection cannot wrap it, the start fails with everything in its place.
struct NewKey {
  MasterKey key;
  Bytes wrapped;
};

std::expected<NewKey, StoreError> wrap_key(const StartupPaths& paths, const MasterKey& key) {
  NewKey out{key, {}};
  auto wrapped = paths.protection().dpapi_protect(ByteView(out.key.bytes));
  if (!wrapped) return std::unexpected(StoreError::crypto(platform_error_text(wrapped.error())));
  out.wrapped = std::move(*wrapped);
  return out;
}

std::expected<NewKey, StoreError> make_new_key(const StartupPaths& paths) { return wrap_key(paths, MasterKey::random()); }

// The folder is synced as well: a power cut must not lose the key that the data is written under.
std::expected<void, StoreError> write_key_file(const StartupPaths& paths, const NewKey& key) {
  QM_TRY(write_file_atomic(paths.master_key_path(), ByteView(key.wrapped), {.sync_folder = true}), StoreError::io);
  return {};
}

}  // namespace

std::expected<void, StoreError> create_data_folders(const fs::path& data_dir) {
  for (const fs::path& dir : {data_dir, data_dir / "blobs", data_dir / "icons", data_dir / "logs"})
    QM_TRY(create_private_folder(dir), StoreError::io);
  return {};
}

std::expected<MasterKey, StoreError> create_master_key(StartupPaths& paths) {
  QM_ASSIGN_OR_RETURN(auto key, make_new_key(paths));
  QM_TRY(write_key_file(paths, key));
  return key.key;
}

std::expected<void, StoreError> write_master_key(const StartupPaths& paths, const MasterKey& key) {
  QM_ASSIGN_OR_RETURN(auto wrapped, wrap_key(paths, key));
  return write_key_file(paths, wrapped);
}

std::expected<MasterKey, StoreError> set_aside_unreadable_data(StartupPaths& paths) {
  QM_ASSIGN_OR_RETURN(auto key, make_new_key(paths));
  const fs::path& dir = paths.data_dir();
  QM_ASSIGN_OR_RETURN(auto folder, create_fresh_folder(dir / ("unreadable-" + timestamp_compact())));

  for (const char* name : {"master.key", "quillmere.db", "quillmere.db-wal", "quillmere.db-shm"}) {
    std::error_code ec;
    auto status = fs::symlink_status(dir / name, ec);
    if (ec || !fs::is_regular_file(status)) continue;
    QM_TRY(move_into(dir / name, folder));
  }
  for (const char* name : {"blobs", "received"}) {
    std::error_code ec;
    auto status = fs::symlink_status(dir / name, ec);
    if (ec || !fs::is_directory(status)) continue;
    QM_TRY(move_into(dir / name, folder));
  }
  QM_TRY(create_data_folders(dir));
  paths.record_set_aside(folder);
  crypto_log().warn("moved unreadable data to {}", folder.string());

  QM_TRY(write_key_file(paths, key));
  return key.key;
}

std::string timestamp_compact() { return format_utc(system_now_ms(), "%Y%m%d%H%M%S"); }

}  // namespace qm
