#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/clock.h"
#include "base/id.h"
#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "base/json/node.h"
#include "core/store/clips/clip.h"

namespace qm::app {

struct AppState;
class Shell;

// What the user chose to export: saved clips (of these collections, or all when none are
// listed), history clips, the own privacy rules, the settings, and whether masked clips go along.
struct ExportChoice {
  bool saved = false;
  std::vector<Id> collections;
  bool history = false;
  bool rules = false;
  bool settings = false;
  bool masked = false;
  bool operator==(const ExportChoice&) const = default;
};

// The choice's JSON object: every flag required, `collections` ids in UUID text, empty when absent.
std::expected<ExportChoice, json::Error> read_export_choice(const json::Node& node);

enum class ExportStatus : std::uint8_t { Exported, Canceled, Declined, Unavailable, Nothing, Disabled };

// {"status":"exported","clips":N}, or {"status":…} alone for the others.
struct ExportOutcome {
  ExportStatus status = ExportStatus::Nothing;
  std::uint64_t clips = 0;
  bool operator==(const ExportOutcome&) const = default;
};
json::Json export_outcome_json(const ExportOutcome& outcome);

// Appends the clips of one query's result that may go: masked ones only when chosen and masked
// by a template, a rule or the user (never those their program marked private), each clip once.
void add_export_clips(const ExportChoice& choice, std::unordered_set<Id, IdHash>& taken, std::vector<Clip>& gathered,
                      std::vector<Clip> result);

// The names of those of the clip's collections that still exist, in the clip's order.
std::vector<std::string> clip_collection_names(const std::vector<Id>& ids, const std::map<Id, std::string>& names);

// "Quillmere-Export-2025-03-01.quillmere", by the local date at `now`.
std::string export_file_name(TimeMs now);

// The export after the password's check: policy, consent, gathering, the save dialog owned by
// `owner`, sealing and writing. A failure is the text the page gets. Blocks on the user: blocking
// pool only.
std::expected<ExportOutcome, std::string> transfer_export_task(const AppState& state, Shell& shell,
                                                               const ExportChoice& choice, std::string_view password,
                                                               std::optional<std::uint64_t> owner);

}  // namespace qm::app
