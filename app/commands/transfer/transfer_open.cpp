#include "app/commands/transfer/transfer_open.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/commands/transfer/transfer_commands.h"
#include "app/dispatch/call.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/transfer/transfer_record.h"
#include "base/log.h"
#include "base/utf8.h"
#include "core/bundle/bundle_json.h"
#include "core/bundle/export_file.h"
#include "core/settings/settings_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::string_view status_name(UnlockStatus status) {
  switch (status) {
    case UnlockStatus::Opened: return "opened";
    case UnlockStatus::WrongPassword: return "wrongPassword";
    case UnlockStatus::NotAnExport: return "notAnExport";
    case UnlockStatus::TooNew: return "tooNew";
    case UnlockStatus::Unreadable: return "unreadable";
  }
  return "unreadable";
}

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Appends up to `limit` bytes (all that is left when none) of `file` to `out`.
std::expected<void, std::string> read_into(std::FILE* file, Bytes& out, std::optional<std::size_t> limit) {
  constexpr std::size_t kChunk = 1 << 20;
  while (!limit || out.size() < *limit) {
    const std::size_t want = limit ? std::min(kChunk, *limit - out.size()) : kChunk;
    const std::size_t at = out.size();
    out.resize(at + want);
    const std::size_t got = std::fread(out.data() + at, 1, want, file);
    out.resize(at + got);
    if (got < want) {
      if (std::ferror(file)) return std::unexpected(errno_text());
      break;
    }
  }
  return {};
}

}  // namespace

BundleSummary bundle_summary(const Bundle& bundle) {
  BundleSummary out;
  out.exported_at = bundle.exported_at;
  out.device = bundle.device;
  out.collections = bundle.collections;
  for (const BundleClip& clip : bundle.clips) {
    ++(clip.saved ? out.saved : out.history);
    if (clip.masked) ++out.masked;
  }
  if (bundle.rules) out.rules = bundle.rules->size();
  out.settings = bundle.settings.has_value();
  return out;
}

json::Json unlock_outcome_json(const UnlockOutcome& outcome) {
  json::Json out = {{"status", std::string(status_name(outcome.status))}};
  if (outcome.status != UnlockStatus::Opened || !outcome.summary) return out;
  const BundleSummary& s = *outcome.summary;
  out["summary"] = {{"exportedAt", bundle_time_text(s.exported_at)},
                    {"device", s.device},
                    {"saved", s.saved},
                    {"collections", s.collections},
                    {"history", s.history},
                    {"masked", s.masked},
                    {"rules", s.rules ? json::Json(*s.rules) : json::Json(nullptr)},
                    {"settings", s.settings}};
  return out;
}

std::expected<Bundle, ExportReadFailure> read_export_file(const std::filesystem::path& path,
                                                          std::string_view password) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(ExportReadFailure{errno_text(), {}});
  Bytes content;
  if (auto read = read_into(file.get(), content, kExportHeaderSize); !read)
    return std::unexpected(ExportReadFailure{read.error(), {}});
  // The header decides before the rest is read: no derivation, and no gigabytes read, for a
  // file that is not an export.
  if (auto header = read_export_header(content); !header) return std::unexpected(ExportReadFailure{{}, header.error()});
  if (auto read = read_into(file.get(), content, std::nullopt); !read)
    return std::unexpected(ExportReadFailure{read.error(), {}});
  file.reset();
  auto bundle = export_file_open(content, password);
  if (!bundle) return std::unexpected(ExportReadFailure{{}, bundle.error()});
  return std::move(*bundle);
}

std::optional<std::string> transfer_pick_task(PendingImport& pending, Shell& shell, bool english,
                                              std::optional<std::uint64_t> owner) {
  OpenFileDialog dialog;
  dialog.owner = owner;
  dialog.title = english ? "Open export" : "Export öffnen";
  dialog.type_name = english ? "Quillmere export" : "Quillmere-Export";
  dialog.pattern = "*." + std::string(kExportExtension);
  std::optional<std::filesystem::path> chosen = shell.open_file_dialog(dialog);
  if (!chosen) return std::nullopt;
  const std::filesystem::path name = chosen->filename();
  pending.pick(std::move(*chosen));
  if (name.empty()) return std::nullopt;
  return utf8_lossy(name.string());
}

std::expected<UnlockOutcome, std::string> transfer_unlock_task(PendingImport& pending, std::string_view password) {
  const std::optional<PendingImport::Held> held = pending.held();
  if (!held) return std::unexpected("no file picked");
  auto bundle = read_export_file(held->path, password);
  if (!bundle) {
    const ExportReadFailure& failure = bundle.error();
    if (failure.disk) {
      transfer_log().warn("the import file could not be read: {}", *failure.disk);
      return UnlockOutcome{UnlockStatus::Unreadable, std::nullopt};
    }
    switch (failure.error.kind) {
      case TransferError::Kind::NotAnExport: return UnlockOutcome{UnlockStatus::NotAnExport, std::nullopt};
      case TransferError::Kind::TooNew: return UnlockOutcome{UnlockStatus::TooNew, std::nullopt};
      case TransferError::Kind::WrongPassword: return UnlockOutcome{UnlockStatus::WrongPassword, std::nullopt};
      default:
        transfer_log().warn("the import file could not be opened: {}", export_error_text(failure.error));
        return UnlockOutcome{UnlockStatus::Unreadable, std::nullopt};
    }
  }
  UnlockOutcome outcome{UnlockStatus::Opened, bundle_summary(*bundle)};
  // Held only while the same file is still the held one; the answer is "opened" either way.
  pending.open(held->path, std::make_shared<const Bundle>(std::move(*bundle)));
  return outcome;
}

CommandTask transfer_pick(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<TransferRecord> record, call.state<TransferRecord>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  // The main window owns the dialog; without one it shows unowned.
  const std::optional<std::uint64_t> owner = call.app().window_handle("settings");
  Shell& shell = call.app();
  auto run = [&] {
    const bool english = state->settings && state->settings->current_settings().language == UiLanguage::En;
    return transfer_pick_task(*record->pending, shell, english, owner);
  };
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::string> name, co_await runtime::blocking(call.runtime(), run),
                         task_failure);
  co_return name ? json::Json(*name) : json::Json(nullptr);
}

CommandTask transfer_unlock(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string password, call.required<std::string>("password"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<TransferRecord> record, call.state<TransferRecord>());
  // Checked here, before a worker is taken for nothing.
  if (!record->pending->held()) co_return std::unexpected("no file picked");
  auto run = [&] { return transfer_unlock_task(*record->pending, password); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const UnlockOutcome outcome, std::move(done));
  co_return unlock_outcome_json(outcome);
}

CommandResult transfer_forget(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<TransferRecord> record, call.state<TransferRecord>());
  record->pending->forget();
  return json::Json(nullptr);
}

}  // namespace qm::app
