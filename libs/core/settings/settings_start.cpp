#include "core/settings/settings_start.h"

#include "base/expected_macros.h"
#include "base/log.h"

namespace qm {

std::expected<SettingsStart, SettingsError> start_settings(const std::filesystem::path& path,
                                                           const UiLanguageSource& ui_language,
                                                           std::shared_ptr<const Clock> clock) {
  auto& log = log::get("quillmere_lib::startup");
  std::error_code ec;
  const bool existed = std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ec;
  auto store = std::make_shared<JsonSettingsStore>(path, default_settings(), std::move(clock));
  QM_ASSIGN_OR_RETURN(auto read, store->load_settings());
  SettingsStart start{store, existed && !read, !read};
  if (read) return start;

  AppSettings first = store->current_settings();
  first.language = ui_language_of(ui_language.user_default_ui_language());
  log.info("first run, default settings in {}", first.language == UiLanguage::De ? "De" : "En");
  if (existed) {
    log.warn("settings.json could not be read and was set aside; the defaults apply");
    first.clear_moments = ClearMoments{false, false, false, false, false};
  }
  if (auto saved = store->store_settings(std::move(first)); !saved)
    log.warn("the first-run settings could not be saved: {}", fmt_settings_error(saved.error()));
  return start;
}

}  // namespace qm
