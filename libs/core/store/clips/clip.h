#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/id.h"
#include "core/assignments/stored_assignment.h"
#include "core/store/clips/masked_by.h"
#include "core/store/clips/rich_parts.h"
#include "core/store/db/clip_kind.h"
#include "core/transforms/transform_names.h"

namespace qm {

// A form field that held a deleted clip: restoring puts the clip back only while the form's
// revision is unchanged.
struct FormPlace {
  Id form_id;
  std::int64_t position = 0;
  std::int64_t revision = 0;
  bool operator==(const FormPlace&) const = default;
};

// What an edited clip held before its first edit.
struct OriginalContent {
  std::string content;
  std::optional<RichParts> rich;
  bool operator==(const OriginalContent&) const = default;
};

// One stored clip with its content decrypted.
struct Clip {
  Id id;
  ClipKind kind = ClipKind::Text;
  std::string content;  // the text, the ImageInfo JSON or the JSON list of file paths
  std::optional<std::string> source_app;
  std::optional<std::string> source_process;
  TimeMs created_at = 0;
  bool pinned = false;
  std::uint64_t size_bytes = 0;
  std::optional<std::string> blob_path;
  std::optional<std::string> source_exe;
  bool masked = false;
  bool without_own_rules = false;
  std::optional<MaskedBy> masked_by;
  bool saved = false;
  std::optional<std::string> title;
  ClipOrigin origin = ClipOrigin::Copied;
  bool has_original = false;
  std::optional<TimeMs> last_pasted_at;
  std::optional<std::string> text_trigger;
  bool trigger_ignore_case = false;
  std::optional<std::string> source_site;
  bool cloud_opt_out = false;
  bool user_unmasked = false;
  std::optional<TransformId> quick_transform;
  std::vector<Id> collections;
  std::vector<StoredAssignment> assignments;  // in position order
  std::vector<FormPlace> form_places;         // filled only by the undo record of a deletion

  bool operator==(const Clip&) const = default;
};

// Stored times are shown as RFC 3339 with a four-digit year: 0001-01-01 to 9999-12-31.
inline constexpr TimeMs kEarliestTime = -62'135'596'800'000;
inline constexpr TimeMs kLatestTime = 253'402'300'799'999;

}  // namespace qm
