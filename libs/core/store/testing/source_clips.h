#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "core/store/testing/open_store.h"

namespace qm::testing {

// A captured clip with its source, saved mark and origin as a test wants them.
struct SourceClip {
  std::string content;
  std::optional<std::string> app = std::nullopt;
  std::optional<std::string> process = std::nullopt;
  std::optional<std::string> exe = std::nullopt;
  std::optional<std::string> site = std::nullopt;
  TimeMs at = 1;
  bool saved = true;
  std::int64_t origin = 0;
};

// Captures the clip into the store and sets its mark and origin; returns its id text.
std::string add_source_clip(OpenStore& store, const SourceClip& clip);

}  // namespace qm::testing
