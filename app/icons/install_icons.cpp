#include "app/icons/install_icons.h"

#include <nlohmann/json.hpp>

#include "app/icons/icons_record.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "core/icons/app_icon_store.h"
#include "core/icons/site_icon_store.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

namespace {

// The newest source programs' icons, so the first page shows them without waiting.
void warm_up(AppIconStore& icons, SqliteClipStore& store) {
  auto recent = store.recent_source_apps(kIconWarmUpPrograms);
  if (!recent) {
    log::get("quillmere_core::app_icons").warn("the recent source programs could not be read: {}", recent.error().text());
    return;
  }
  for (const RecentSourceApp& app : *recent) icons.app_icon_for_process(app.name, app.exe);
}

}  // namespace

void install_icons(Shell& app, AppState& state, const IconsSetup& setup, StateStore& records) {
  auto record = std::make_shared<IconsRecord>();
  const std::shared_ptr<PlatformServices>& services = state.platform;

  if (services && services->site_icon_fetcher && setup.cipher) {
    record->site_icons = SiteIconStore::create({setup.data_dir / "site-icons", setup.cipher,
                                                services->site_icon_fetcher, state.clock, setup.site_icons_allowed,
                                                setup.site_icons_allowed});
    // The shell owns the records, and with them the store, so it outlives the store's listener.
    record->site_icons->site_icon_set_change_listener([&app] {
      (void)app.emit(EventTarget::all(), "site-icons:changed", false);  // the pages ask again at the next change
    });
    state.run->add_stop_step([site_icons = record->site_icons] { site_icons->stop(); });
  }

  if (services && services->app_icon_extractor) {
    record->app_icons = std::make_shared<AppIconStore>(setup.data_dir / "icons", services->app_icon_extractor);
    if (state.store) warm_up(*record->app_icons, *state.store);
    state.app_icon_for_process = [icons = std::weak_ptr(record->app_icons)](std::string_view name,
                                                                            const std::optional<std::string>& exe) {
      if (auto held = icons.lock()) held->app_icon_for_process(name, exe);
    };
  }
  records.manage<IconsRecord>(std::move(record));
}

}  // namespace qm::app
