#pragma once

// The store of a sync benchmark: a new encrypted store in a temporary folder of its own, with the
// blob files over the same key, on `clock` (none: the machine's). `failure` says what could not
// be made; `folder` is kept either way, for the benchmark's end to remove.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::bench {

struct SyncBenchStore {
  std::filesystem::path folder;
  std::shared_ptr<SqliteClipStore> store;
  std::shared_ptr<BlobFiles> blobs;
  std::string failure;
};

inline SyncBenchStore open_sync_bench_store(std::string_view name, std::shared_ptr<const Clock> clock) {
  SyncBenchStore made;
  std::string pattern = "/tmp/qm-" + std::string(name) + "-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    made.failure = "no temporary folder";
    return made;
  }
  made.folder = pattern;
  auto cipher = std::make_shared<ContentCipher>(MasterKey::random());
  std::error_code ignored;
  std::filesystem::create_directories(made.folder / "blobs", ignored);
  made.blobs = std::make_shared<BlobFiles>(made.folder / "blobs", cipher);
  // The store reads its clock at every lock: none means the machine's.
  if (!clock) clock = std::make_shared<SystemClock>();
  auto opened = open_store(made.folder / "quillmere.db", cipher, std::move(clock));
  if (!opened || !(*opened)->migrate_and_index()) made.failure = "the store does not open";
  else made.store = *opened;
  return made;
}

}  // namespace qm::bench
