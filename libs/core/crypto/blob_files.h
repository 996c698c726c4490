#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/id.h"
#include "core/crypto/content_cipher.h"

namespace qm {

// Encrypted payload files of clips in the `blobs` folder, named by the clip id's 32 hexadecimal
// digits and ".bin". Stored paths read "blobs/<name>". No lock: callers serialise per clip.
class BlobFiles {
 public:
  BlobFiles(std::filesystem::path blobs_dir, std::shared_ptr<const ContentCipher> cipher);

  // Encrypts and writes the payload via "<name>.tmp"; returns the stored path "blobs/<name>".
  std::expected<std::string, StoreError> write_blob(const Id& clip_id, ByteView bytes) const;
  // The decrypted payload; none when there is no such file or the path names no file.
  std::expected<std::optional<Bytes>, StoreError> read_blob(std::string_view stored_path) const;
  // Removes the file; a missing file or a path that names no file is no failure.
  std::expected<void, StoreError> remove_blob(std::string_view stored_path) const;

  // The file a stored path refers to: its last component inside the `blobs` folder, whatever
  // folder part the path has. None when that component is empty, "." or "..".
  std::optional<std::filesystem::path> resolve(std::string_view stored_path) const;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<const ContentCipher> cipher_;
};

// The payload file name of a clip: 32 hexadecimal digits and ".bin".
std::string blob_file_name(const Id& clip_id);

}  // namespace qm
