#include "core/crypto/blob_files.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/expected_macros.h"
#include "base/utf8.h"

namespace qm {

namespace fs = std::filesystem;

BlobFiles::BlobFiles(fs::path blobs_dir, std::shared_ptr<const ContentCipher> cipher)
    : dir_(std::move(blobs_dir)), cipher_(std::move(cipher)) {}

std::string blob_file_name(const Id& clip_id) { return id_text(clip_id) + ".bin"; }

std::optional<fs::path> BlobFiles::resolve(std::string_view stored_path) const {
  std::string_view path = trim_unicode(stored_path);
  // Both separators count: stored paths may come from a Windows profile.
  auto cut = path.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return dir_ / fs::path(std::string(name));
}

std::expected<std::string, StoreError> BlobFiles::write_blob(const Id& clip_id, ByteView bytes) const {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  QM_ASSIGN_OR_RETURN(auto sealed, cipher_->encrypt(bytes));
  std::string name = blob_file_name(clip_id);
  QM_TRY(write_file_atomic(dir_ / name, ByteView(sealed)), StoreError::io);
  return "blobs/" + name;
}

std::expected<std::optional<Bytes>, StoreError> BlobFiles::read_blob(std::string_view stored_path) const {
  auto file = resolve(stored_path);
  if (!file) return std::optional<Bytes>{};
  auto sealed = read_file(*file);
  if (!sealed) {
    if (sealed.error() == std::errc::no_such_file_or_directory) return std::optional<Bytes>{};
    return std::unexpected(StoreError::io(sealed.error()));
  }
  QM_ASSIGN_OR_RETURN(auto plain, cipher_->decrypt(*sealed));
  return std::optional<Bytes>{std::move(plain)};
}

std::expected<void, StoreError> BlobFiles::remove_blob(std::string_view stored_path) const {
  auto file = resolve(stored_path);
  if (!file) return {};
  std::error_code ec;
  fs::remove(*file, ec);  // false without error when the file does not exist
  if (ec) return std::unexpected(StoreError::io(ec));
  return {};
}

}  // namespace qm
