#include "core/settings/settings_store.h"

#include <algorithm>
#include <cerrno>

#include "base/atomic_file.h"
#include "base/expected_macros.h"
#include "base/log.h"
#include "core/settings/migration.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_reader.h"

namespace qm {

namespace {

log::Logger& store_log() { return log::get("quillmere_core::settings_store"); }
log::Logger& file_log() { return log::get("quillmere_core::json_file"); }

AppSettings fresh_defaults() { return normalize_settings(migrate_settings(default_settings())); }

void call_listeners(const std::vector<std::shared_ptr<const SettingsListener>>& listeners, const AppSettings& settings) {
  for (const auto& listener : listeners) (*listener)(settings);
}

}  // namespace

JsonSettingsStore::JsonSettingsStore(std::filesystem::path path, AppSettings initial, std::shared_ptr<const Clock> clock)
    : path_(std::move(path)),
      clock_(clock ? std::move(clock) : std::make_shared<const SystemClock>()),
      current_(std::move(initial)) {}

AppSettings JsonSettingsStore::current_settings() const {
  std::shared_lock lock(current_mutex_);
  return current_;
}

std::expected<AppSettings, SettingsError> JsonSettingsStore::set_aside_unreadable(const std::string& why) {
  file_log().warn("{}: unreadable JSON ({}); moving the file aside", path_.string(), why);
  std::filesystem::path wanted = path_;
  wanted += ".corrupt-" + format_utc(clock_->now_ms(), "%Y%m%d%H%M%S");
  // A second file set aside within the same second gets a name of its own.
  std::filesystem::path aside = unused_path(wanted);
  std::error_code ec;
  std::filesystem::rename(path_, aside, ec);
  if (ec) return std::unexpected(SettingsIoError{ec});
  file_log().warn("moved unreadable file to {}", aside.string());
  return fresh_defaults();
}

std::expected<bool, SettingsError> JsonSettingsStore::load_settings() {
  std::lock_guard writer(writer_);
  AppSettings loaded;
  bool read = false;
  auto bytes = read_file(path_);
  if (!bytes && bytes.error() == std::errc::no_such_file_or_directory) {
    store_log().info("{}: no settings file yet, using defaults", path_.string());
    loaded = fresh_defaults();
  } else if (!bytes) {
    return std::unexpected(SettingsIoError{bytes.error()});
  } else if (auto parsed = parse_settings_file_text(as_text(*bytes)); !parsed) {
    QM_ASSIGN_OR_RETURN(loaded, set_aside_unreadable(parsed.error().text()));
  } else {
    const std::uint32_t version = parsed->schema_version;
    loaded = normalize_settings(migrate_settings(std::move(*parsed)));
    read = true;
    if (version < kSettingsSchemaVersion) {
      if (auto written = write_settings_file(path_, loaded))
        store_log().info("{}: settings migrated to version {}", path_.string(), kSettingsSchemaVersion);
      else
        store_log().warn("{}: migrated settings could not be written: {}", path_.string(),
                         fmt_settings_error(written.error()));
    }
  }
  std::unique_lock lock(current_mutex_);
  current_ = std::move(loaded);
  return read;
}

std::expected<AppSettings, SettingsError> JsonSettingsStore::save_locked(AppSettings settings, Listeners& to_call) {
  std::uint32_t held = 0;
  {
    std::shared_lock lock(current_mutex_);
    held = current_.schema_version;
  }
  std::uint32_t newest = std::max(held, settings.schema_version);
  if (newest > kSettingsSchemaVersion) return std::unexpected(SettingsSchemaTooNew{newest});
  AppSettings normalized = normalize_settings(std::move(settings));
  QM_TRY(write_settings_file(path_, normalized));
  {
    std::unique_lock lock(current_mutex_);
    current_ = normalized;
  }
  std::lock_guard lock(listeners_mutex_);
  to_call = listeners_;
  return normalized;
}

std::expected<void, SettingsError> JsonSettingsStore::store_settings(AppSettings settings) {
  Listeners to_call;
  std::expected<AppSettings, SettingsError> stored;
  {
    std::lock_guard writer(writer_);
    stored = save_locked(std::move(settings), to_call);
  }
  QM_TRY(stored);
  call_listeners(to_call, *stored);
  return {};
}

std::expected<AppSettings, SettingsError> JsonSettingsStore::update_settings(
    const std::function<void(AppSettings&)>& change) {
  Listeners to_call;
  std::expected<AppSettings, SettingsError> stored;
  {
    std::lock_guard writer(writer_);
    AppSettings edited = current_settings();
    change(edited);
    stored = save_locked(std::move(edited), to_call);
  }
  if (stored) call_listeners(to_call, *stored);
  return stored;
}

void JsonSettingsStore::subscribe_settings(std::shared_ptr<const SettingsListener> listener) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.push_back(std::move(listener));
}

}  // namespace qm
