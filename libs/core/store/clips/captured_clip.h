#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "core/store/clips/clip.h"

namespace qm {

// A clip as capture (or sync, or start-up) hands it to the store.
struct CapturedClip {
  std::optional<MaskedBy> masked_by;  // used only when `masked` is set
  Bytes content;                      // the stored plain form for the kind
  std::optional<std::string> source_app;
  std::optional<std::string> source_process;
  std::optional<std::string> source_exe;
  std::optional<std::string> source_site;
  std::optional<std::string> blob_path;  // a payload file the caller already wrote
  std::optional<RichParts> rich;
  std::uint64_t size_bytes = 0;
  bool masked = false;
  bool without_own_rules = false;
  bool cloud_opt_out = false;
  ClipKind kind = ClipKind::Text;
};

struct InsertOutcome {
  Clip clip;
  bool existed = false;  // a clip with the same content was refreshed and moved to the top
};

}  // namespace qm
