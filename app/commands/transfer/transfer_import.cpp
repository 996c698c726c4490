#include "app/commands/transfer/transfer_import.h"

#include <algorithm>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/settings/apply_settings.h"
#include "app/commands/transfer/transfer_commands.h"
#include "app/dispatch/call.h"
#include "app/dispatch/handlers.h"
#include "app/dispatch/library_events.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/transfer/transfer_record.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/log.h"
#include "base/utf8.h"
#include "core/bundle/bundle_clip_origin.h"
#include "core/capture/capture_host.h"
#include "core/capture/target_matching.h"
#include "core/crypto/blob_files.h"
#include "core/placeholders/local_moment.h"
#include "core/settings/migration.h"
#include "core/settings/saved_settings.h"
#include "core/settings/settings_store.h"
#include "core/store/library/collections.h"
#include "core/store/received_files.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::string store_text(const StoreError& error) { return error.text(); }

// The local day and time the reminder marks are set against.
struct LocalNow {
  std::chrono::year_month_day date;
  std::uint32_t seconds = 0;
};

LocalNow local_now(const AppState& state) {
  const LocalMoment moment = local_moment(state.clock ? state.clock->now_ms() : system_now_ms());
  using namespace std::chrono;
  return {year_month_day{year(moment.date.year), month(moment.date.month), day(moment.date.day)},
          moment.seconds_of_day};
}

// Whether a files clip may come in: every path on a local drive, and none in this data folder's
// received folder, whose files go with the clip when it is deleted.
bool files_are_local(const std::string& content, const std::filesystem::path& received) {
  std::vector<std::string> paths;
  if (auto node = json::parse(content, {.positions = false})) {
    if (auto list = json::read_string_list(*node)) paths = std::move(*list);
  }
  for (const std::string& path : paths) {
    if (!is_local_drive_path(path)) return false;
    if (!received.empty() && lies_in_received_folder(received, path)) return false;
  }
  return true;
}

// Today's reminders whose window has begun count as shown: an import raises none of them.
void mark_due_reminders(const std::vector<StoredAssignment>& assignments, const LocalNow& now,
                        std::vector<std::pair<Id, ReminderMark>>& out) {
  for (const StoredAssignment& assignment : assignments) {
    if (!assignment.schedule) continue;
    const auto day = schedule_day_time_match(*assignment.schedule, now.date, now.seconds);
    if (!day) continue;
    out.emplace_back(assignment.id, ReminderMark{*day, assignment.schedule->hours->from});
  }
}

// The stored form of a bundle clip, under a new id and with new assignment ids.
RemovedClip stored_clip(const BundleClip& from, const Id& id, std::vector<Id> collections,
                        std::optional<std::string> blob, bool masked, std::optional<MaskedBy> masked_by,
                        const LocalNow& now) {
  RemovedClip record;
  Clip& clip = record.clip;
  clip.id = id;
  clip.kind = from.kind;
  clip.content = from.content;
  clip.size_bytes = from.kind == ClipKind::Image && from.png ? from.png->size() : from.content.size();
  clip.source_app = from.source_app;
  clip.source_process = from.source_process;
  clip.source_site = from.source_site;
  clip.created_at = from.created_at;
  clip.title = from.title;
  clip.last_pasted_at = from.last_pasted_at;
  clip.trigger_ignore_case = from.trigger_ignores_case;
  clip.quick_transform = from.quick_transform;
  clip.cloud_opt_out = from.cloud_opt_out;
  clip.pinned = from.pinned;
  clip.saved = from.saved || from.pinned;
  clip.masked = masked;
  if (masked) clip.masked_by = std::move(masked_by);
  if (from.trigger) {
    const std::string_view trimmed = trim_unicode(*from.trigger);
    if (!trimmed.empty()) clip.text_trigger = std::string(trimmed);
  }
  clip.origin = bundle_clip_origin(from);
  clip.blob_path = std::move(blob);
  if (from.rtf || from.html) record.rich = RichParts{from.rtf, from.html};
  clip.collections = std::move(collections);
  for (const BundleAssignment& assignment : from.assignments)
    clip.assignments.push_back({Id::random_v4(), assignment.target, assignment.schedule, assignment.quick_transform});
  mark_due_reminders(clip.assignments, now, record.reminder_marks);
  return record;
}

// The import's walk over the bundle's clips, its counts and what it changed.
class ClipImport {
 public:
  ClipImport(AppState& state, CaptureRecord& capture, const LocalNow& now)
      : state_(state), capture_(capture), now_(now) {}

  std::expected<void, std::string> list_collections_first() {
    QM_ASSIGN_OR_RETURN(const std::vector<Collection> listed, list_collections(*state_.store), store_text);
    // Listed by position, then id: a later name equal after lower-casing wins.
    for (const Collection& collection : listed) by_name_[unicode_lower(collection.name)] = collection.id;
    return {};
  }

  std::expected<void, std::string> take(const BundleClip& from) {
    if (from.kind == ClipKind::Files && !files_are_local(from.content, capture_.data_dir / "received")) return skip();
    bool masked = from.masked;
    std::optional<MaskedBy> masked_by = from.masked ? from.masked_by : std::nullopt;
    if (!from.masked && from.kind == ClipKind::Text) {
      // The privacy rules of this installation, as for a copied text.
      const PrivacyDecision decision = capture_.host->capture_text_decision(from.content);
      if (!decision.keep) return skip();
      masked = decision.masked;
      masked_by = decision.mask;
    }
    QM_ASSIGN_OR_RETURN(std::vector<Id> collections, resolve_collections(from.collections));
    const Id id = Id::random_v4();
    std::optional<std::string> blob;
    if (from.kind == ClipKind::Image) {
      if (!from.png) return skip();
      QM_ASSIGN_OR_RETURN(blob, state_.blob_files->write_blob(id, *from.png), store_text);
    }
    const RemovedClip record = stored_clip(from, id, std::move(collections), blob, masked, std::move(masked_by), now_);
    QM_ASSIGN_OR_RETURN(const bool inserted, state_.store->restore_clip(record), store_text);
    if (!inserted) {
      if (blob) QM_TRY(state_.blob_files->remove_blob(*blob), store_text);
      return skip();
    }
    ++outcome_.imported;
    if (!outcome_.collection && !record.clip.collections.empty()) outcome_.collection = record.clip.collections.front();
    return {};
  }

  // After the clips, on success and failure alike: the typing watch learns the new triggers and
  // the pages the new clips, so nothing stored stays unseen.
  void refresh_triggers() const {
    if (state_.refresh_clip_triggers) state_.refresh_clip_triggers();
  }
  void tell_pages_after_failure(Shell& shell) const {
    if (outcome_.imported > 0 || created_collections_) emit_library_changed(shell, outcome_.imported > 0, true);
  }

  ImportOutcome& outcome() { return outcome_; }

 private:
  std::expected<void, std::string> skip() {
    ++outcome_.skipped;
    return {};
  }

  std::expected<std::vector<Id>, std::string> resolve_collections(const std::vector<std::string>& names) {
    std::vector<Id> ids;
    for (const std::string& name : names) {
      std::string key = unicode_lower(name);
      if (auto found = by_name_.find(key); found != by_name_.end()) {
        ids.push_back(found->second);
        continue;
      }
      QM_ASSIGN_OR_RETURN(const std::optional<Collection> created, create_collection(*state_.store, name), store_text);
      if (!created) continue;
      created_collections_ = true;
      by_name_.emplace(std::move(key), created->id);
      ids.push_back(created->id);
    }
    return ids;
  }

  AppState& state_;
  CaptureRecord& capture_;
  const LocalNow now_;
  std::unordered_map<std::string, Id> by_name_;
  bool created_collections_ = false;
  ImportOutcome outcome_;
};

// The settings an import saves, from the record in force: the bundle's when chosen and usable,
// then the file's new rules appended.
struct NextSettings {
  AppSettings record;
  std::uint64_t rules = 0;
  bool adopted = false;
};

NextSettings next_settings(const Bundle& bundle, const ImportChoice& choice, const AppSettings& current) {
  NextSettings next{current};
  if (choice.settings) {
    if (std::optional<AppSettings> adopted = settings_from_bundle(bundle.settings, current)) {
      next.record = std::move(*adopted);
      next.adopted = true;
      if (choice.keep_limits) {
        next.record.max_clips = current.max_clips;
        next.record.delete_after_minutes = current.delete_after_minutes;
      }
    }
  }
  if (choice.rules && bundle.rules) {
    for (const PrivacyRule& rule : *bundle.rules) {
      // The note takes no part: a rule of equal pattern and action is there already.
      const bool present = std::ranges::any_of(next.record.rules, [&](const PrivacyRule& have) {
        return have.pattern == rule.pattern && have.action == rule.action;
      });
      if (present) continue;
      next.record.rules.push_back(rule);
      ++next.rules;
    }
  }
  return next;
}

bool age_limit_set(const std::optional<std::uint32_t>& minutes) { return minutes && *minutes != 0; }

}  // namespace

bool is_local_drive_path(std::string_view path) {
  std::string normal(path);
  std::ranges::replace(normal, '/', '\\');
  if (normal.starts_with("\\\\?\\")) normal.erase(0, 4);
  if (std::ranges::any_of(normal, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    return false;
  if (normal.size() < 3) return false;
  const char letter = normal[0];
  const bool ascii_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return ascii_letter && normal[1] == ':' && normal[2] == '\\';
}

std::expected<ImportChoice, json::Error> read_import_choice(const json::Node& node) {
  enum : std::size_t { kSaved, kHistory, kRules, kSettings, kKeepLimits };
  json::RecordReader record(node, "struct ImportChoice", {"saved", "history", "rules", "settings", "keepLimits"}, false);
  QM_TRY(record);
  ImportChoice choice;
  for (const auto& [index, value] : record.fields()) {
    bool* field = nullptr;
    switch (index) {
      case kSaved: field = &choice.saved; break;
      case kHistory: field = &choice.history; break;
      case kRules: field = &choice.rules; break;
      case kSettings: field = &choice.settings; break;
      case kKeepLimits: field = &choice.keep_limits; break;
      default: continue;
    }
    QM_ASSIGN_OR_RETURN(*field, json::read_bool(*value));
  }
  if (auto missing = record.require({kSaved, kHistory, kRules, kSettings})) return std::unexpected(*missing);
  return choice;
}

json::Json import_outcome_json(const ImportOutcome& outcome) {
  return {{"imported", outcome.imported},
          {"skipped", outcome.skipped},
          {"collection", outcome.collection ? json::Json(id_text(*outcome.collection)) : json::Json(nullptr)},
          {"rules", outcome.rules},
          {"settings", outcome.settings}};
}

json::Json prune_estimate_json(const PruneEstimate& estimate) {
  return {{"count", estimate.count},
          {"maxClips", estimate.max_clips},
          {"deleteAfterMinutes",
           estimate.delete_after_minutes ? json::Json(*estimate.delete_after_minutes) : json::Json(nullptr)},
          {"age", estimate.age},
          {"limit", estimate.limit}};
}

std::expected<ImportOutcome, std::string> transfer_import_task(AppState& state, CaptureRecord& capture, Shell& shell,
                                                               const Bundle& bundle, const ImportChoice& choice) {
  ClipImport import(state, capture, local_now(state));
  QM_TRY(import.list_collections_first());
  for (const BundleClip& clip : bundle.clips) {
    if (!(clip.saved ? choice.saved : choice.history)) continue;
    if (auto taken = import.take(clip); !taken) {
      import.refresh_triggers();
      import.tell_pages_after_failure(shell);
      return std::unexpected(taken.error());
    }
  }
  import.refresh_triggers();
  ImportOutcome& outcome = import.outcome();

  const AppSettings current = state.settings ? state.settings->current_settings() : AppSettings{};
  NextSettings next = next_settings(bundle, choice, current);
  outcome.settings = next.adopted;
  outcome.rules = next.rules;
  if (next.record != current && state.settings) {
    // Read, change and save in one update: what another command saved meanwhile is the record
    // the file's settings and rules go onto.
    auto stored = state.settings->update_settings([&](AppSettings& in_force) {
      next = next_settings(bundle, choice, in_force);
      in_force = normalize_saved_settings(std::move(next.record), in_force);
    });
    if (!stored) {
      import.tell_pages_after_failure(shell);
      return std::unexpected(fmt_settings_error(stored.error()));
    }
    outcome.settings = next.adopted;
    outcome.rules = next.rules;
    apply_settings(shell, *stored, true);
    if (next.adopted && !choice.keep_limits) {
      auto removed = capture.host->apply_retention_from_settings();
      if (!removed) {
        transfer_log().warn("applying the imported limits failed: {}", removed.error().text());
      } else if (*removed > 0) {
        transfer_log().info("the imported limits removed {} clip(s)", *removed);
        emit_library_changed(shell, true, false);
      }
    }
  }
  transfer_log().info("imported {} clips, skipped {}", outcome.imported, outcome.skipped);
  return outcome;
}

std::expected<PruneEstimate, std::string> transfer_prune_count_task(const AppState& state, CaptureHost& capture,
                                                                    const Bundle& bundle) {
  const AppSettings current = state.settings ? state.settings->current_settings() : AppSettings{};
  const PruneEstimate none{0, current.max_clips, current.delete_after_minutes, false, false};
  std::optional<AppSettings> adopted = settings_from_bundle(bundle.settings, current);
  if (!adopted) return none;
  const AppSettings saved = normalize_saved_settings(std::move(*adopted), current);
  PruneEstimate estimate{0, saved.max_clips, saved.delete_after_minutes, false, false};
  estimate.limit = saved.max_clips < current.max_clips;
  if (age_limit_set(saved.delete_after_minutes)) {
    estimate.age = !age_limit_set(current.delete_after_minutes) ||
                   *saved.delete_after_minutes < *current.delete_after_minutes;
  }
  if (!estimate.age && !estimate.limit) return none;
  QM_ASSIGN_OR_RETURN(estimate.count,
                      state.store->count_prunable(capture.retention_cutoff(saved.max_clips, saved.delete_after_minutes)),
                      store_text);
  return estimate;
}

CommandTask transfer_import(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const ImportChoice choice, call.required("choice", read_import_choice));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<TransferRecord> record, call.state<TransferRecord>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  const std::optional<PendingImport::Held> held = record->pending->held();
  if (!held || !held->bundle) co_return std::unexpected("no file opened");
  if (!state->store || !state->blob_files || !capture->host) co_return std::unexpected("the history is not open");
  const std::shared_ptr<const Bundle> bundle = held->bundle;
  Shell& shell = call.app();
  auto run = [&] { return transfer_import_task(*state, *capture, shell, *bundle, choice); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const ImportOutcome outcome, std::move(done));
  // A file picked or opened during the import stays held.
  record->pending->imported(bundle);
  if (outcome.imported > 0) emit_library_changed(shell, true, true);
  co_return import_outcome_json(outcome);
}

CommandTask transfer_prune_count(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<TransferRecord> record, call.state<TransferRecord>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  const std::optional<PendingImport::Held> held = record->pending->held();
  if (!held || !held->bundle) co_return std::unexpected("no file opened");
  if (!state->store || !capture->host) co_return std::unexpected("the history is not open");
  const std::shared_ptr<const Bundle> bundle = held->bundle;
  auto run = [&] { return transfer_prune_count_task(*state, *capture->host, *bundle); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const PruneEstimate estimate, std::move(done));
  co_return prune_estimate_json(estimate);
}

}  // namespace qm::app
