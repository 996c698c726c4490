#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "base/clock.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_error.h"

namespace qm {

using SettingsListener = std::function<void(const AppSettings&)>;

// The current settings of the running program and their copy on disk. Any thread may call it.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // A copy of the current record.
  virtual AppSettings current_settings() const = 0;
  // Replaces the current record from the file; true when a file was read. Calls no listener.
  virtual std::expected<bool, SettingsError> load_settings() = 0;
  // Normalises, writes and makes current the whole record, then calls every listener with it.
  virtual std::expected<void, SettingsError> store_settings(AppSettings settings) = 0;
  // Listeners are called in subscription order, on the saving thread, with no lock held.
  virtual void subscribe_settings(std::shared_ptr<const SettingsListener> listener) = 0;

  // Reads the current record, lets `change` edit the copy and saves it as store_settings does, with
  // no other save in between, so a concurrent change is never lost. `change` must not save itself.
  // Answers the stored record.
  virtual std::expected<AppSettings, SettingsError> update_settings(const std::function<void(AppSettings&)>& change) = 0;

  void subscribe_settings(SettingsListener listener) {
    subscribe_settings(std::make_shared<const SettingsListener>(std::move(listener)));
  }
};

// The store over settings.json.
class JsonSettingsStore final : public SettingsStore {
 public:
  // `clock` stamps the name an unreadable file is set aside under; the system clock by default.
  JsonSettingsStore(std::filesystem::path path, AppSettings initial, std::shared_ptr<const Clock> clock = nullptr);

  AppSettings current_settings() const override;
  std::expected<bool, SettingsError> load_settings() override;
  std::expected<void, SettingsError> store_settings(AppSettings settings) override;
  void subscribe_settings(std::shared_ptr<const SettingsListener> listener) override;
  std::expected<AppSettings, SettingsError> update_settings(const std::function<void(AppSettings&)>& change) override;
  using SettingsStore::subscribe_settings;

  const std::filesystem::path& path() const { return path_; }

 private:
  using Listeners = std::vector<std::shared_ptr<const SettingsListener>>;

  // With writer_ held: checks the layouts, normalises, writes, swaps, and copies the listeners.
  std::expected<AppSettings, SettingsError> save_locked(AppSettings settings, Listeners& to_call);
  std::expected<AppSettings, SettingsError> set_aside_unreadable(const std::string& why);

  const std::filesystem::path path_;
  const std::shared_ptr<const Clock> clock_;
  // One save or load at a time, from the layout check to the listener copy: two writers of the one
  // ".tmp" file could otherwise interleave, and a read-modify-write could lose a change.
  std::mutex writer_;
  mutable std::shared_mutex current_mutex_;
  AppSettings current_;
  std::mutex listeners_mutex_;
  Listeners listeners_;
};

}  // namespace qm
