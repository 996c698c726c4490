#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/id.h"
#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "base/json/node.h"
#include "core/bundle/bundle.h"

namespace qm {
class CaptureHost;
}  // namespace qm

namespace qm::app {

class Shell;
struct AppState;
struct CaptureRecord;

// The parts of an opened file the user takes.
struct ImportChoice {
  bool saved = false;
  bool history = false;
  bool rules = false;
  bool settings = false;
  bool keep_limits = false;  // with `settings`: the current clip and age limits stay
  bool operator==(const ImportChoice&) const = default;
};
// `saved`, `history`, `rules` and `settings` required, `keepLimits` optional; a key given twice
// or of the wrong type is refused.
std::expected<ImportChoice, json::Error> read_import_choice(const json::Node& node);

// {"imported","skipped","collection","rules","settings"}, in this order.
struct ImportOutcome {
  std::uint64_t imported = 0;
  std::uint64_t skipped = 0;
  std::optional<Id> collection;  // the first collection of the first stored clip that has one
  std::uint64_t rules = 0;
  bool settings = false;
  bool operator==(const ImportOutcome&) const = default;
};
json::Json import_outcome_json(const ImportOutcome& outcome);

// {"count","maxClips","deleteAfterMinutes","age","limit"}, in this order.
struct PruneEstimate {
  std::uint64_t count = 0;
  std::uint32_t max_clips = 0;
  std::optional<std::uint32_t> delete_after_minutes;
  bool age = false;
  bool limit = false;
  bool operator==(const PruneEstimate&) const = default;
};
json::Json prune_estimate_json(const PruneEstimate& estimate);

// A path on a drive of this computer: a letter, ":" and "\" ("/" counting as "\", a leading
// "\\?\" dropped), without control characters. Network and relative paths are not.
bool is_local_drive_path(std::string_view path);

// The chosen parts of `bundle` taken into this installation: each chosen clip stored as a new
// clip unless already stored or refused by the privacy rules, the collections they need made, new
// rules added, the settings adopted, saved and applied. The library's events are sent for clips
// stored before a failing step too. Slow: blocking pool only.
std::expected<ImportOutcome, std::string> transfer_import_task(AppState& state, CaptureRecord& capture, Shell& shell,
                                                               const Bundle& bundle, const ImportChoice& choice);

// How many stored clips the bundle's settings would remove, when their limits are stricter than
// the current ones. Blocking pool only.
std::expected<PruneEstimate, std::string> transfer_prune_count_task(const AppState& state, CaptureHost& capture,
                                                                    const Bundle& bundle);

}  // namespace qm::app
