#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/clock.h"
#include "core/assignments/assignment_target.h"
#include "core/assignments/schedule.h"
#include "core/settings/app_settings.h"
#include "core/store/clips/masked_by.h"
#include "core/store/db/clip_kind.h"
#include "core/transforms/transform_names.h"

namespace qm {

// Where an exported clip is offered; it carries no id and no record of shown reminders.
struct BundleAssignment {
  AssignmentTarget target;
  std::optional<Schedule> schedule;
  std::optional<TransformId> quick_transform;
  bool operator==(const BundleAssignment&) const = default;
};

// One exported clip with everything hung on it; its collections by name.
struct BundleClip {
  ClipKind kind = ClipKind::Text;
  std::string content;  // the text, the picture's info JSON or the JSON list of paths
  std::optional<Bytes> png;
  std::optional<Bytes> rtf;
  std::optional<Bytes> html;
  TimeMs created_at = 0;
  std::optional<std::string> source_app;
  std::optional<std::string> source_process;
  std::optional<std::string> source_site;
  bool pinned = false;
  bool saved = false;
  std::optional<std::string> title;
  std::vector<std::string> collections;
  ClipOrigin origin = ClipOrigin::Copied;
  std::optional<std::string> trigger;
  bool trigger_ignores_case = false;
  std::optional<TransformId> quick_transform;
  bool masked = false;
  std::optional<MaskedBy> masked_by;
  bool user_unmasked = false;
  bool cloud_opt_out = false;
  std::optional<TimeMs> last_pasted_at;
  std::vector<BundleAssignment> assignments;
  bool operator==(const BundleClip&) const = default;
};

// What an export file carries: the chosen clips, the names of their collections, and the own
// privacy rules and the settings when they were chosen.
struct Bundle {
  TimeMs exported_at = 0;
  std::string device;
  std::vector<std::string> collections;
  std::vector<BundleClip> clips;
  std::optional<std::vector<PrivacyRule>> rules;
  std::optional<AppSettings> settings;
  bool operator==(const Bundle&) const = default;
};

}  // namespace qm
