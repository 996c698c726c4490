// The browser overview, which the browser page asks for every 3 s while an extension is on its
// way: 6 registered browsers, 20 profile folders without the extension and 300 running processes,
// beside its floor, one process snapshot and one listing of each browser's profile folders
// (goal: at most 1.5x the floor and under 20 ms).

#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "app/bridge/bridge_record.h"
#include "app/commands/browser/browser_overview.h"
#include "app/state/app_state.h"
#include "bench/run_benchmarks.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "platform/browsers/installed_browsers.h"
#include "platform/extension_presence/extension_presence.h"

namespace {

using namespace qm;
namespace fs = std::filesystem;

struct Browser {
  const char* registration;
  const char* program;
  int profiles;
};
constexpr Browser kBrowsers[] = {
    {"Google Chrome", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", 8},
    {"Microsoft Edge", "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", 5},
    {"Brave", "C:\\Program Files\\BraveSoftware\\Brave-Browser\\Application\\brave.exe", 3},
    {"Vivaldi", "C:\\Users\\u\\AppData\\Local\\Vivaldi\\Application\\vivaldi.exe", 2},
    {"OperaStable", "C:\\Users\\u\\AppData\\Local\\Programs\\Opera\\opera.exe", 2},
    {"Firefox-308046B0AF4A39CB", "C:\\Program Files\\Mozilla Firefox\\firefox.exe", 0},
};

fs::path make_root() {
  char pattern[] = "/tmp/qm-browser-overview-XXXXXX";
  return fs::path(mkdtemp(pattern));
}

struct World {
  World() : root(make_root()), desktop(root / "os", os::ClockMode::kRealTime) {
    const fs::path local = root / "local";
    const fs::path roaming = root / "roaming";
    const char* user_data[] = {"Google/Chrome/User Data", "Microsoft/Edge/User Data", "BraveSoftware/Brave-Browser/User Data",
                               "Vivaldi/User Data"};
    for (std::size_t i = 0; i < std::size(kBrowsers); ++i) {
      const Browser& b = kBrowsers[i];
      const std::string key = std::string("Software\\Clients\\StartMenuInternet\\") + b.registration;
      desktop.registry().create_key(os::kHkeyCurrentUser, key);
      desktop.registry().set_string(os::kHkeyCurrentUser, key, "", b.registration);
      desktop.registry().set_string(os::kHkeyCurrentUser, key + "\\shell\\open\\command", "", std::string("\"") + b.program + "\"");
      for (int p = 0; p < b.profiles; ++p) {
        fs::path profile = i < 4 ? local / user_data[i] / (p == 0 ? "Default" : "Profile " + std::to_string(p))
                                 : roaming / "Opera Software" / (p == 0 ? "Opera Stable" : "Opera GX Stable");
        fs::create_directories(profile / "Extensions" / "someotherextensionidaaaaaaaaaaaa");
        std::ofstream(profile / "Preferences") << "{}";
      }
    }
    for (int i = 0; i < 300; ++i) {
      os::ProgramStart start;
      start.image_path = i < 6 ? kBrowsers[i].program : "C:\\Windows\\System32\\svchost" + std::to_string(i) + ".exe";
      desktop.processes().start_program(start);
    }
    state.settings = std::make_shared<JsonSettingsStore>(root / "settings.json", AppSettings{});
    bridge = std::make_shared<app::BridgeRecord>();
    app::BrowserSystem& system = bridge->system;
    system.start_menu_browsers = [this] {
      std::vector<app::StartMenuBrowser> out;
      for (auto& b : platform::list_start_menu_browsers(desktop.registry())) out.push_back({b.exe, b.name, b.path});
      return out;
    };
    system.running_programs = [this] { return platform::running_program_files(desktop.processes()); };
    system.environment = [local, roaming](std::string_view name) -> std::optional<std::string> {
      if (name == "LOCALAPPDATA") return local.string();
      if (name == "APPDATA") return roaming.string();
      return std::nullopt;
    };
    for (const auto& b : platform::list_start_menu_browsers(desktop.registry()))
      for (auto& folder : platform::user_data_folders(b.exe, system.environment)) folders.push_back(folder);
  }
  ~World() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path root;
  os::Desktop desktop;
  app::AppState state;
  std::shared_ptr<app::BridgeRecord> bridge;
  std::vector<fs::path> folders;
};

World* world = nullptr;

void BM_BrowserOverview(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(app::build_browser_overview(world->state, world->bridge.get()));
}
BENCHMARK(BM_BrowserOverview)->Unit(benchmark::kMicrosecond);

void BM_SnapshotAndListingFloor(benchmark::State& s) {
  for (auto _ : s) {
    std::size_t seen = platform::running_program_files(world->desktop.processes()).size();
    for (const fs::path& folder : world->folders) {
      std::error_code error;
      for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) seen += it->is_directory(error);
    }
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_SnapshotAndListingFloor)->Unit(benchmark::kMicrosecond);

// What the overview reads beyond its floor: the Start menu's registrations.
void BM_StartMenuRead(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(platform::list_start_menu_browsers(world->desktop.registry()));
}
BENCHMARK(BM_StartMenuRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  World w;
  world = &w;
  return qm::bench::run_benchmarks_then(argc, argv, [] { world = nullptr; });
}
