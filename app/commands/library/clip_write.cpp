#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/library/listed_clip.h"
#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "base/utf8.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_decision.h"
#include "core/capture/skip_reason.h"
#include "core/store/clips/save_new_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// What became of a written text; "unchanged" belongs to the popup's saving of an edit.
enum class WriteOutcome : std::uint8_t { Saved, Masked, RuleMatch, TooLarge };

std::string_view write_outcome_name(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::Saved: return "saved";
    case WriteOutcome::Masked: return "masked";
    case WriteOutcome::RuleMatch: return "ruleMatch";
    case WriteOutcome::TooLarge: return "tooLarge";
  }
  return "ruleMatch";
}

struct Written {
  WriteOutcome outcome = WriteOutcome::RuleMatch;
  std::optional<ClipListItem> clip;
};

}  // namespace

CommandTask clip_write(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::string> title, call.optional<std::string>("title"));
  QM_CO_ASSIGN_OR_RETURN(const std::vector<std::string> collection_args,
                         call.required<std::vector<std::string>>("collections"));
  if (trim_unicode(text).empty()) co_return std::unexpected(std::string("a written clip cannot be empty"));
  QM_CO_ASSIGN_OR_RETURN(const std::vector<Id> collections, parse_id_arguments("collection", collection_args));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());

  const AppState& app = *state;
  auto run = [&]() -> std::expected<Written, std::string> {
    // Judged as a plain text copied from no particular program or site.
    const PrivacyDecision decision = capture->host->capture_text_decision(text);
    if (!decision.keep) {
      log::get("quillmere_lib::commands::library").info("written clip not stored: {}", skip_reason_debug(decision.reason));
      return Written{decision.reason == SkipReason::TooLarge ? WriteOutcome::TooLarge : WriteOutcome::RuleMatch,
                     std::nullopt};
    }
    QM_ASSIGN_OR_RETURN(const std::optional<Clip> stored,
                        save_new_clip(*app.store, text, title, collections, decision.masked, decision.mask, false),
                        error_text);
    if (!stored) return std::unexpected(std::string("a written clip cannot be empty"));
    // The outcome follows the decision; the item shows the clip as stored (a clip the user
    // unmasked stays unmasked).
    return Written{decision.masked ? WriteOutcome::Masked : WriteOutcome::Saved, listed_clip(app, *stored)};
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const Written written, std::move(done));
  if (written.clip) emit_library_changed(call.app(), true, true);

  json::Json out = json::Json::object();
  out["outcome"] = write_outcome_name(written.outcome);
  out["clip"] = written.clip ? serialize_clip_list_item(*written.clip) : json::Json();
  co_return out;
}

}  // namespace qm::app
