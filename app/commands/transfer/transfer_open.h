#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json_fwd.h"
#include "core/bundle/bundle.h"
#include "core/bundle/transfer_error.h"

namespace qm::app {

class PendingImport;
class Shell;

// What the page shows of an opened bundle. A pinned clip that is not saved counts as history.
struct BundleSummary {
  TimeMs exported_at = 0;
  std::string device;
  std::uint64_t saved = 0;
  std::vector<std::string> collections;
  std::uint64_t history = 0;
  std::uint64_t masked = 0;
  std::optional<std::uint64_t> rules;  // none: the bundle carries no rules
  bool settings = false;
  bool operator==(const BundleSummary&) const = default;
};
BundleSummary bundle_summary(const Bundle& bundle);

enum class UnlockStatus : std::uint8_t { Opened, WrongPassword, NotAnExport, TooNew, Unreadable };

// {"status":"opened","summary":{…}}, or {"status":…} alone for the others.
struct UnlockOutcome {
  UnlockStatus status = UnlockStatus::Unreadable;
  std::optional<BundleSummary> summary;
  bool operator==(const UnlockOutcome&) const = default;
};
json::Json unlock_outcome_json(const UnlockOutcome& outcome);

// Why an export file did not open: the system's text when it could not be read from disk (then
// `error` is not used), else the file's own error.
struct ExportReadFailure {
  std::optional<std::string> disk;
  TransferError error;
};

// The bundle of the export file at `path`. Its 51-byte header is read and checked before the
// rest, so that a large file picked by mistake is refused without being read whole.
std::expected<Bundle, ExportReadFailure> read_export_file(const std::filesystem::path& path, std::string_view password);

// The open dialog for export files in the page's language, owned by `owner`; a chosen file is
// held (dropping what was held) and its name answered; none keeps what is held. Blocks on the
// user: blocking pool only.
std::optional<std::string> transfer_pick_task(PendingImport& pending, Shell& shell, bool english,
                                              std::optional<std::uint64_t> owner);

// Opens the held file with the password and holds its bundle when the file is still the held one.
// Fails with "no file picked" when none is held. Slow (the key's derivation): blocking pool only.
std::expected<UnlockOutcome, std::string> transfer_unlock_task(PendingImport& pending, std::string_view password);

}  // namespace qm::app
