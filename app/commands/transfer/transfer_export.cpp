#include "app/commands/transfer/transfer_export.h"

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/transfer/transfer_commands.h"
#include "app/dispatch/call.h"
#include "app/dispatch/handlers.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "base/log.h"
#include "base/replace_file.h"
#include "core/bundle/export_file.h"
#include "core/crypto/blob_files.h"
#include "core/placeholders/local_moment.h"
#include "core/settings/settings_store.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/system_info/system_info.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::string_view status_name(ExportStatus status) {
  switch (status) {
    case ExportStatus::Exported: return "exported";
    case ExportStatus::Canceled: return "canceled";
    case ExportStatus::Declined: return "declined";
    case ExportStatus::Unavailable: return "unavailable";
    case ExportStatus::Nothing: return "nothing";
    case ExportStatus::Disabled: return "disabled";
  }
  return "nothing";
}

std::expected<Id, json::Error> read_collection_id(const json::Node& node) {
  QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(node));
  const std::optional<Id> id = Id::parse(text);
  if (!id) return std::unexpected(json::invalid_value(node, "a collection id"));
  return *id;
}

// Clips of a reason that may leave the computer: never those their program marked private, nor
// masked ones whose reason is unknown.
bool may_leave(const Clip& clip, const ExportChoice& choice) {
  if (!clip.masked) return true;
  return choice.masked && clip.masked_by && !clip.masked_by->is_marked_private();
}

std::string device_name(const AppState& state) {
  return state.platform && state.platform->system_info ? state.platform->system_info->device_name() : "unknown";
}

ClipQuery oldest_first() {
  ClipQuery query;
  query.limit = std::numeric_limits<std::uint64_t>::max();
  query.order = ClipOrder::Oldest;
  return query;
}

// The clips of the choice in gathering order: each chosen collection's, or all saved ones, then
// the history.
std::expected<std::vector<Clip>, std::string> gather_clips(const AppState& state, const ExportChoice& choice) {
  std::vector<ClipQuery> queries;
  if (choice.saved && !choice.collections.empty()) {
    for (const Id& collection : choice.collections) {
      ClipQuery query = oldest_first();
      query.collection = collection;
      queries.push_back(std::move(query));
    }
  } else if (choice.saved) {
    ClipQuery query = oldest_first();
    query.saved = true;
    queries.push_back(std::move(query));
  }
  if (choice.history) {
    ClipQuery query = oldest_first();
    query.saved = false;
    queries.push_back(std::move(query));
  }
  std::unordered_set<Id, IdHash> taken;
  std::vector<Clip> gathered;
  for (const ClipQuery& query : queries) {
    QM_ASSIGN_OR_RETURN(std::vector<Clip> result, state.store->query_clips(query), error_text);
    add_export_clips(choice, taken, gathered, std::move(result));
  }
  return gathered;
}

// The clip as the bundle carries it; none for a picture whose file is gone.
std::expected<std::optional<BundleClip>, std::string> bundle_clip(const AppState& state, Clip clip,
                                                                  const std::map<Id, std::string>& names) {
  BundleClip out;
  out.kind = clip.kind;
  if (clip.kind == ClipKind::Image) {
    if (!clip.blob_path || !state.blob_files) return std::optional<BundleClip>{};
    QM_ASSIGN_OR_RETURN(std::optional<Bytes> png, state.blob_files->read_blob(*clip.blob_path), error_text);
    if (!png) return std::optional<BundleClip>{};
    out.png = std::move(*png);
  } else if (clip.kind == ClipKind::Text) {
    const auto rich = state.store->rich_formats(clip.id);
    if (!rich) return std::unexpected(error_text(rich.error()));
    if (rich->has_value()) {
      out.rtf = (*rich)->rtf;
      out.html = (*rich)->html;
    }
  }
  out.content = std::move(clip.content);
  out.created_at = clip.created_at;
  out.source_app = std::move(clip.source_app);
  out.source_process = std::move(clip.source_process);
  out.source_site = std::move(clip.source_site);
  out.pinned = clip.pinned;
  out.saved = clip.saved || clip.pinned;
  out.title = std::move(clip.title);
  out.collections = clip_collection_names(clip.collections, names);
  out.origin = clip.origin == ClipOrigin::Written ? ClipOrigin::Written : ClipOrigin::Copied;
  out.trigger = std::move(clip.text_trigger);
  out.trigger_ignores_case = clip.trigger_ignore_case;
  out.quick_transform = clip.quick_transform;
  out.masked = clip.masked;
  if (clip.masked) out.masked_by = std::move(clip.masked_by);
  out.user_unmasked = clip.user_unmasked && !clip.masked;
  out.cloud_opt_out = clip.cloud_opt_out;
  out.last_pasted_at = clip.last_pasted_at;
  for (StoredAssignment& assignment : clip.assignments) {
    if (auto* app = std::get_if<AssignmentTarget::App>(&assignment.target.value)) app->exe.reset();
    out.assignments.push_back({std::move(assignment.target), std::move(assignment.schedule), assignment.quick_transform});
  }
  return std::optional<BundleClip>{std::move(out)};
}

std::expected<std::optional<Bundle>, std::string> build_bundle(const AppState& state, const ExportChoice& choice,
                                                               const AppSettings& settings) {
  Bundle bundle;
  bundle.device = device_name(state);
  bundle.exported_at = state.clock ? state.clock->now_ms() : system_now_ms();
  QM_ASSIGN_OR_RETURN(const std::vector<Collection> collections, list_collections(*state.store), error_text);
  QM_ASSIGN_OR_RETURN(std::vector<Clip> gathered, gather_clips(state, choice));

  std::map<Id, std::string> names;
  for (const Collection& collection : collections) names.emplace(collection.id, collection.name);
  std::unordered_set<std::string> used;
  for (Clip& clip : gathered) {
    QM_ASSIGN_OR_RETURN(std::optional<BundleClip> made, bundle_clip(state, std::move(clip), names));
    if (!made) continue;
    used.insert(made->collections.begin(), made->collections.end());
    bundle.clips.push_back(std::move(*made));
  }
  // The gathered records' own memory goes before the JSON and the sealed file are made.
  std::vector<Clip>().swap(gathered);
  for (const Collection& collection : collections)
    if (used.contains(collection.name)) bundle.collections.push_back(collection.name);
  if (choice.rules) bundle.rules = settings.rules;
  if (choice.settings) {
    AppSettings copy = settings;
    copy.rules.clear();
    copy.browser_seen.clear();
    bundle.settings = std::move(copy);
  }
  if (bundle.clips.empty() && !bundle.rules && !bundle.settings) return std::optional<Bundle>{};
  return std::optional<Bundle>{std::move(bundle)};
}

SaveFileDialog export_dialog(bool english, std::optional<std::uint64_t> owner, TimeMs now) {
  SaveFileDialog dialog;
  dialog.owner = owner;
  dialog.title = english ? "Save export" : "Export speichern";
  dialog.pattern = fmt::format("*.{}", kExportExtension);
  dialog.type_name = fmt::format("{} ({})", english ? "Quillmere export" : "Quillmere-Export", dialog.pattern);
  dialog.default_extension = std::string(kExportExtension);
  dialog.default_name = export_file_name(now);
  return dialog;
}

}  // namespace

std::expected<ExportChoice, json::Error> read_export_choice(const json::Node& node) {
  enum : std::size_t { kSaved, kCollections, kHistory, kRules, kSettings, kMasked };
  json::RecordReader record(node, "struct ExportChoice", {"saved", "collections", "history", "rules", "settings", "masked"},
                            false);
  QM_TRY(record);
  ExportChoice choice;
  for (const auto& [index, value] : record.fields()) {
    switch (index) {
      case kSaved: {
        QM_ASSIGN_OR_RETURN(choice.saved, json::read_bool(*value));
        break;
      }
      case kCollections: {
        QM_ASSIGN_OR_RETURN(choice.collections, json::read_list(*value, read_collection_id));
        break;
      }
      case kHistory: {
        QM_ASSIGN_OR_RETURN(choice.history, json::read_bool(*value));
        break;
      }
      case kRules: {
        QM_ASSIGN_OR_RETURN(choice.rules, json::read_bool(*value));
        break;
      }
      case kSettings: {
        QM_ASSIGN_OR_RETURN(choice.settings, json::read_bool(*value));
        break;
      }
      case kMasked: {
        QM_ASSIGN_OR_RETURN(choice.masked, json::read_bool(*value));
        break;
      }
    }
  }
  if (auto missing = record.require({kSaved, kHistory, kRules, kSettings, kMasked})) return std::unexpected(*missing);
  return choice;
}

json::Json export_outcome_json(const ExportOutcome& outcome) {
  json::Json out = {{"status", std::string(status_name(outcome.status))}};
  if (outcome.status == ExportStatus::Exported) out["clips"] = outcome.clips;
  return out;
}

void add_export_clips(const ExportChoice& choice, std::unordered_set<Id, IdHash>& taken, std::vector<Clip>& gathered,
                      std::vector<Clip> result) {
  for (Clip& clip : result) {
    if (!may_leave(clip, choice)) continue;
    if (!taken.insert(clip.id).second) continue;
    gathered.push_back(std::move(clip));
  }
}

std::vector<std::string> clip_collection_names(const std::vector<Id>& ids, const std::map<Id, std::string>& names) {
  std::vector<std::string> out;
  for (const Id& id : ids)
    if (auto found = names.find(id); found != names.end()) out.push_back(found->second);
  return out;
}

log::Logger& transfer_log() { return log::get("quillmere_lib::commands::transfer"); }

std::string export_file_name(TimeMs now) {
  const LocalDate date = local_moment(now).date;
  return fmt::format("Quillmere-Export-{:04}-{:02}-{:02}.{}", date.year, date.month, date.day, kExportExtension);
}

std::expected<ExportOutcome, std::string> transfer_export_task(const AppState& state, Shell& shell,
                                                               const ExportChoice& choice, std::string_view password,
                                                               std::optional<std::uint64_t> owner) {
  if (state.policy_set("DisableExport")) return ExportOutcome{ExportStatus::Disabled};
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  const bool english = settings.language == UiLanguage::En;
  if (choice.masked) {
    const std::string_view prompt = english ? "Quillmere wants to export masked clips to a file."
                                            : "Quillmere möchte zensierte Clips in eine Datei exportieren.";
    const platform::ConsentOutcome answer = state.verify_user_presence ? state.verify_user_presence(owner, prompt)
                                                                       : platform::ConsentOutcome::kFailed;
    if (answer == platform::ConsentOutcome::kDeclined) return ExportOutcome{ExportStatus::Declined};
    if (answer != platform::ConsentOutcome::kConfirmed) return ExportOutcome{ExportStatus::Unavailable};
  }
  QM_ASSIGN_OR_RETURN(std::optional<Bundle> bundle, build_bundle(state, choice, settings));
  if (!bundle) return ExportOutcome{ExportStatus::Nothing};

  const std::optional<std::filesystem::path> chosen =
      shell.save_file_dialog(export_dialog(english, owner, bundle->exported_at));
  if (!chosen) return ExportOutcome{ExportStatus::Canceled};
  auto sealed = export_bundle_write(*bundle, password);
  if (!sealed) return std::unexpected(export_error_text(sealed.error()));
  const std::uint64_t clips = bundle->clips.size();
  bundle.reset();
  // Written beside and renamed over: a failed write leaves a file being replaced as it was.
  QM_TRY(replace_file(*chosen, *sealed));
  transfer_log().info("exported {} clips", clips);
  return ExportOutcome{ExportStatus::Exported, clips};
}

CommandTask transfer_export(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const ExportChoice choice, call.required("choice", read_export_choice));
  QM_CO_ASSIGN_OR_RETURN(const std::string password, call.required<std::string>("password"));
  // Before anything else, the policy included: the page never sends a shorter one.
  if (password_scalar_count(password) < kMinExportPasswordLength) co_return std::unexpected("the password is too short");
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  // The main window owns the prompt and the dialog; without one they show unowned.
  const std::optional<std::uint64_t> owner = call.app().window_handle("settings");

  Shell& shell = call.app();
  auto run = [&] { return transfer_export_task(*state, shell, choice, password, owner); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const ExportOutcome outcome, std::move(done));
  co_return export_outcome_json(outcome);
}

}  // namespace qm::app
