// The assign dialog's pickers over a real encrypted store of 100,000 clips copied from 1,000 web
// sites and 30 programs, on a desktop with 30 windows, 10 of them browsers showing a page each.
// Figures, each with best_ms, its fastest run:
//   suggestions_floor      the site statement stepped bare under one hold of the store's lock,
//                          and one enumeration of the windows
//   assignment_suggestions the command through the dispatcher; over_floor is its fastest run over
//                          the floor's (goal: at most 1.5, plus the browsers' deadline when one
//                          does not answer: none does here)
//   installed_floor        one enumeration of the windows and the 30 recent source programs
//   installed_apps         a later call of the command (the list made by the first), over its floor
//                          (goal: at most 1.2)
// cmake --build build/release --target assignments_bench && build/release/bench/assignments_bench

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/shell/state_store.h"
#include "app/startup/assignments_wiring.h"
#include "app/state/app_state.h"
#include "bench/step_clock.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/source_statistics.h"
#include "core/store/db/connection.h"
#include "core/store/db/statement.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/shell_link_file.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_system_shell.h"
#include "os/simulated/simulated_windows.h"
#include "platform/foreground/foreground_apps.h"
#include "runtime/runtime.h"

namespace {

namespace fs = std::filesystem;
using qm::app::Answer;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kClips = 100'000;
constexpr std::size_t kSites = 1'000;
constexpr std::size_t kPrograms = 30;
constexpr std::size_t kWindows = 30;
constexpr std::size_t kBrowsers = 10;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

// The desktop, the store, the program's command table over both, and the floors measured.
struct Pickers {
  explicit Pickers(const fs::path& root) : folder(root), desktop(root / "os") {}
  fs::path folder;
  qm::os::Desktop desktop;
  std::shared_ptr<qm::app::AppState> state = std::make_shared<qm::app::AppState>();
  qm::runtime::Runtime runtime{{.worker_threads = 2}};
  qm::app::RuntimeSource source = [this]() -> qm::runtime::Runtime& { return runtime; };
  qm::app::HeadlessShell shell;
  double suggestions_floor = 0;
  double installed_floor = 0;

  Answer invoke(const std::string& command) {
    auto call = shell.invoke("settings", command, nlohmann::ordered_json::object());
    return call.wait().value_or(Answer::failure("<no answer>"));
  }
};

std::unique_ptr<Pickers> made;
std::string failure;

void put_on_desktop(Pickers& p) {
  auto& desktop = p.desktop;
  const auto programs = desktop.shell().sh_get_known_folder_path(qm::os::KnownFolder::kPrograms, 0);
  for (std::size_t i = 0; i < kWindows; ++i) {
    const bool browser = i < kBrowsers;
    qm::os::ProgramStart start;
    start.image_path = browser ? "C:\\Program Files\\Mozilla Firefox\\firefox.exe" : fmt::format("C:\\Apps\\program{}.exe", i);
    const std::uint32_t pid = desktop.processes().start_program(start);
    const qm::os::Hwnd window = desktop.windows().create_foreign_window({pid, 0, "AppWindow", "window"});
    if (browser) desktop.automation().set_window_tree(window, qm::os::firefox_window_tree(fmt::format("https://site{}.example.org/page", i)));
    if (programs) {
      qm::os::ShellLinkFile link;
      link.target = fmt::format("C:\\Installed\\tool{}.exe", i);
      desktop.shell().write_link(fs::path(*programs) / fmt::format("Tool {}.lnk", i), link);
    }
  }
}

Pickers* pickers(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  char name[] = "/tmp/qm-assignments-bench-XXXXXX";
  if (!mkdtemp(name)) {
    failure = "no temporary folder";
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  auto p = std::make_unique<Pickers>(name);
  fs::create_directories(p->folder / "blobs");
  p->state->clock = std::make_shared<qm::bench::StepClock>();
  auto opened = qm::open_store(p->folder / "quillmere.db", std::make_shared<qm::ContentCipher>(qm::MasterKey::random()),
                               p->state->clock);
  if (!opened || !(*opened)->migrate_and_index()) {
    failure = "the store does not open";
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  p->state->store = *opened;
  for (std::size_t i = 0; i < kClips; ++i) {
    qm::CapturedClip clip;
    const std::string text = fmt::format("clip number {} of the assignments bench", i);
    clip.content = qm::Bytes(text.begin(), text.end());
    clip.size_bytes = text.size();
    clip.source_app = fmt::format("Program {}", i % kPrograms);
    clip.source_exe = fmt::format("C:\\Apps\\program{}.exe", i % kPrograms);
    clip.source_site = fmt::format("site{}.example.org", i % kSites);
    if (auto stored = p->state->store->insert_captured(std::move(clip)); !stored) {
      failure = stored.error().text();
      state.SkipWithError(failure.c_str());
      return nullptr;
    }
  }
  put_on_desktop(*p);
  p->state->platform = std::make_shared<qm::app::PlatformServices>();
  p->state->platform->foreground_apps =
      std::make_shared<qm::platform::ForegroundApps>(p->desktop.processes(), p->desktop.windows());
  qm::app::StateStore records;
  qm::app::wire_assignments(p->desktop, *p->state, records);
  p->shell.set_invoke_handler([raw = p.get()](qm::app::Invoke invoke) {
    return qm::app::dispatch_command(std::move(invoke), qm::app::program_command_table(), raw->source);
  });
  p->shell.state().manage(p->state);
  p->shell.state().manage_all(records);
  p->shell.open_window("settings");
  made = std::move(p);
  return made.get();
}

bool step_sites(qm::Connection& db) {
  auto statement = db.prepare(qm::kSourceSiteCounts);
  if (!statement) return false;
  for (;;) {
    auto row = statement->step();
    if (!row) return false;
    if (!*row) return true;
    benchmark::DoNotOptimize(statement->integer(1));
  }
}

void suggestions_floor(benchmark::State& state) {
  Pickers* p = pickers(state);
  if (!p) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    {
      auto locked = p->state->store->lock();
      ok = step_sites(locked.db());
    }
    benchmark::DoNotOptimize(p->state->platform->foreground_apps->list_app_windows().size());
    best = std::min(best, seconds_since(start));
    if (!ok) return state.SkipWithError("the site statement failed");
  }
  p->suggestions_floor = best;
  state.counters["best_ms"] = best * 1000;
}

void installed_floor(benchmark::State& state) {
  Pickers* p = pickers(state);
  if (!p) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(p->state->platform->foreground_apps->list_app_windows().size());
    auto recent = p->state->store->recent_source_apps(30);
    best = std::min(best, seconds_since(start));
    if (!recent) return state.SkipWithError(recent.error().text().c_str());
  }
  p->installed_floor = best;
  state.counters["best_ms"] = best * 1000;
}

void command(benchmark::State& state, const std::string& name, double Pickers::*floor) {
  Pickers* p = pickers(state);
  if (!p) return;
  if (name == "installed_apps" && !p->invoke(name).ok) return state.SkipWithError("the first call failed");
  double best = 1e9;
  std::size_t size = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Answer answer = p->invoke(name);
    best = std::min(best, seconds_since(start));
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
    size = answer.text.size();
  }
  state.counters["answer_bytes"] = static_cast<double>(size);
  state.counters["best_ms"] = best * 1000;
  if (p->*floor > 0) state.counters["over_floor"] = best / (p->*floor);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("suggestions_floor", suggestions_floor)->Unit(benchmark::kMillisecond)->Iterations(10);
  benchmark::RegisterBenchmark("assignment_suggestions", command, std::string("assignment_suggestions"),
                               &Pickers::suggestions_floor)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(10);
  benchmark::RegisterBenchmark("installed_floor", installed_floor)->Unit(benchmark::kMillisecond)->Iterations(20);
  benchmark::RegisterBenchmark("installed_apps", command, std::string("installed_apps"), &Pickers::installed_floor)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (made) {
    auto steps = made->state->run->take_stop_steps();
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) (*step)();
    const fs::path folder = made->folder;
    made.reset();
    fs::remove_all(folder);
  }
  return 0;
}
