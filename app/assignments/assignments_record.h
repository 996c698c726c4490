#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/icons/installed_apps.h"
#include "platform/automation/browser_page_reads.h"

namespace qm::app {

// The program that opens web links: its display name and its executable.
struct DefaultBrowser {
  std::string name;
  std::string path;
};

// What the assignment commands need of the desktop, each blocking its caller (never on the
// event loop). Unset members give nothing: no shortcuts, no browser, no pages read.
struct AssignmentsParts {
  // The Start menu's program shortcuts with their targets.
  std::function<std::vector<StartMenuEntry>()> start_menu_programs;
  // The program registered for "https", when it is an executable.
  std::function<std::optional<DefaultBrowser>()> default_browser;
  // The address-bar texts of these windows, one entry each in their order, read together within
  // one shared deadline; none for a window that gave nothing in time.
  std::function<std::vector<std::optional<std::string>>(std::span<const platform::BrowserWindowRead>)> read_pages;
};

// The installed programs, scanned at most once per run: the first caller makes the list, callers
// that come meanwhile wait for it, later ones reuse it.
class InstalledProgramList {
 public:
  const std::vector<InstalledApp>& get_or_make(const std::function<std::vector<InstalledApp>()>& make);
  // The list when it has been made in this run; never makes it.
  const std::vector<InstalledApp>* if_made() const;

 private:
  std::once_flag once_;
  std::atomic<bool> made_ = false;
  std::vector<InstalledApp> list_;
};

// The assignments' record: the desktop's parts and the run's installed-programs list.
struct AssignmentsRecord {
  static constexpr std::string_view kStateName = "the assignments record";

  AssignmentsParts parts;
  InstalledProgramList installed;
};


}  // namespace qm::app
