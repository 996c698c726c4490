#include "core/crypto/data_folder.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/expected_macros.h"
#include "base/log.h"
#include "base/platform_error.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

spdlog::logger& crypto_log() { return log::get("quillmere_core::crypto"); }

// A new folder named `wanted`, or "<wanted>-2", ... when that name is taken: a second set-aside
// within the same second must never mix its files into the first one's folder.
std::expected<fs::path, StoreError> create_fresh_folder(const fs::path& wanted) {
  std::error_code ec;
  fs::create_directories(wanted.parent_path(), ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  for (;;) {
    fs::path folder = unused_path(wanted);
    if (fs::create_directory(folder, ec)) return folder;
    if (ec) return std::unexpected(StoreError::io(ec));
    // Someone made it between the check and the creation: look again.
  }
}

std::expected<void, StoreError> move_into(const fs::path& item, const fs::path& folder) {
  std::error_code ec;
  fs::rename(item, folder / item.filename(), ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  return {};
}

}  // namespace

std::expected<void, StoreError> create_data_folders(const fs::path& data_dir) {
  for (const fs::path& dir : {data_dir, data_dir / "blobs", data_dir / "icons", data_dir / "logs"}) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(StoreError::io(ec));
  }
  return {};
}

std::expected<MasterKey, StoreError> create_master_key(StartupPaths& paths) {
  MasterKey key = MasterKey::random();
  auto wrapped = paths.protection().dpapi_protect(ByteView(key.bytes));
  if (!wrapped) return std::unexpected(StoreError::crypto(clipboard_error_fmt(wrapped.error())));
  QM_TRY(write_file_atomic(paths.master_key_path(), ByteView(*wrapped)), StoreError::io);
  return key;
}

std::expected<MasterKey, StoreError> set_aside_unreadable_data(StartupPaths& paths) {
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
  crypto_log().warn("moved unreadable data to {}", folder.string());

  QM_ASSIGN_OR_RETURN(auto key, create_master_key(paths));
  paths.record_set_aside(folder);
  return key;
}

std::string timestamp_compact() { return format_utc(system_now_ms(), "%Y%m%d%H%M%S"); }

}  // namespace qm
