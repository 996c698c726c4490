#include "platform/foreground_apps/window_app_facts.h"

#include <string>

#include "os/processes.h"
#include "os/windows.h"

namespace qm::platform {

namespace {
constexpr std::uint32_t kLongestPath = 32768;
}

std::string process_name_of_image(std::string_view image_path) {
  std::string_view name = image_path.substr(image_path.find_last_of("\\/") + 1);
  if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

// The executable as QueryFullProcessImageNameW gives it; none for a process that cannot be opened.
std::optional<std::string> WindowAppFacts::image_of(std::uint32_t process_id) const {
  auto process = processes_.open_process(os::kProcessQueryLimitedInformation, false, process_id);
  if (!process) return std::nullopt;
  auto image = processes_.query_full_process_image_name(*process, 0, kLongestPath);
  (void)processes_.close_handle(*process);
  if (!image) return std::nullopt;
  return std::move(*image);
}

std::optional<AppFacts> WindowAppFacts::app_of_window(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window)) return std::nullopt;
  const std::uint32_t process_id = windows_.get_window_thread_process_id(window).process_id;
  if (process_id == 0) return std::nullopt;
  auto image = image_of(process_id);
  if (!image) return std::nullopt;
  AppFacts facts;
  facts.process_name = process_name_of_image(*image);
  facts.display_name = facts.process_name;
  facts.image_path = std::move(*image);
  if (auto title = windows_.get_window_text(window)) facts.window_title = std::move(*title);
  facts.window = window;
  facts.process_id = process_id;
  return facts;
}

}  // namespace qm::platform
