#include "app/startup/assignments_wiring.h"

#include <memory>

#include "app/assignments/install_assignments.h"
#include "app/state/app_state.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_system_shell.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/automation/browser_page_reads.h"
#include "platform/automation/page_address.h"
#include "platform/shell_apps/default_browser.h"
#include "platform/shell_apps/start_menu_programs.h"

namespace qm::app {

void wire_assignments(os::Desktop& desktop, AppState& state, StateStore& records) {
  AssignmentsParts parts;
  parts.start_menu_programs = [&desktop] {
    std::vector<StartMenuEntry> entries;
    for (platform::StartMenuProgram& program : platform::list_start_menu_programs(desktop.com(), desktop.shell()))
      entries.push_back({std::move(program.name), std::move(program.target)});
    return entries;
  };
  parts.default_browser = [&desktop]() -> std::optional<DefaultBrowser> {
    auto browser = platform::default_browser_app(desktop.shell(), desktop.processes());
    if (!browser) return std::nullopt;
    return DefaultBrowser{std::move(browser->name), std::move(browser->path)};
  };
  auto reader = std::make_shared<const platform::PageAddressReader>(
      desktop.com(), desktop.automation(), desktop.windows(), [&clock = desktop.clock()] { return clock.steady_now(); });
  auto reads = std::make_shared<platform::BrowserPageReads>(
      desktop.threads(), [reader](std::uint64_t window, std::string_view process) {
        return reader->page_address_of_window(window, process);
      });
  parts.read_pages = [reads](std::span<const platform::BrowserWindowRead> windows, const std::function<void()>& meanwhile) {
    return reads->read_pages(windows, platform::kBrowserPageReadsDeadline, meanwhile);
  };
  state.run->add_stop_step([reads] { reads->join_all(); });
  install_assignments(records, std::move(parts));
}

}  // namespace qm::app
