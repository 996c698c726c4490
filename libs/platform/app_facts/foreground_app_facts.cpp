#include "platform/app_facts/foreground_app_facts.h"

#include "base/utf8.h"
#include "os/windows.h"
#include "platform/foreground/foreground_apps.h"

namespace qm::platform {

std::optional<AppFacts> ForegroundAppFacts::app_of_window(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window)) return std::nullopt;
  const std::uint32_t process_id = windows_.get_window_thread_process_id(window).process_id;
  if (process_id == 0) return std::nullopt;
  auto facts = apps_->foreground_app_info(process_id);
  if (!facts) return std::nullopt;
  AppFacts app;
  app.process_name = facts->name;
  app.image_path = facts->path;
  if (auto title = windows_.get_window_text(window)) app.window_title = std::move(*title);
  if (facts->display_name) {
    app.display_name = *facts->display_name;
  } else if (app.window_title && !trim_unicode(*app.window_title).empty()) {
    app.display_name = *app.window_title;
  } else {
    app.display_name = facts->name;
  }
  app.window = window;
  app.process_id = process_id;
  return app;
}

}  // namespace qm::platform
