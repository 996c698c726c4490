// The memory of the real program with its four windows, under a virtual display of its own, beside
// its floor in the same run. Each start is a first start over a data folder of its own: the main
// window shows its welcome page, the popup, notice and queue windows stay hidden with their pages
// loaded. The figures are taken once the log says every page has loaded and `--settle` seconds
// have passed, over the program and every process under it (WebKit's network and web processes):
//   PSS     the kernel's proportional set size: a page mapped by N processes counts 1/N in each,
//           whoever they are, so it falls while other programs on the machine map the same
//           libraries (other engineers' WebKit tests share libwebkit2gtk and Mesa)
//   quiet   the PSS the program would have on a machine where only it and its display server run:
//           each physical page the tree maps divided among the tree's processes and the X server
//           that map it (from /proc/<pid>/pagemap, which shows page frames only to a reader with
//           CAP_SYS_ADMIN; without it this and the next column are left out). The machine's other
//           processes do not move it
//   alone   the same with sharing counted among the program's own processes only: every physical
//           page the tree maps, once
//   USS     pages of one process alone (private clean and dirty)
// and the shared objects and anonymous memory that weigh most in the tree. Each page's load time
// (launch to the log's "the <window> window's page is loaded") is printed beside, so that a
// variant which saves memory by loading a page late shows it.
//
// Variants are compared in the same run, their rounds interleaved: round after round each variant
// starts once, in an order that turns every round, so that what else runs on the machine weighs on
// every variant alike. The floor is a bare WebKitGTK window with an empty page (bare_webkit_page,
// WebKit's own defaults): what any WebKitGTK program costs on this machine at that moment.
//
// Release build:
//   cmake --build build/release --target windows_footprint && build/release/bench/windows_footprint
// Options:
//   --rounds 4          starts of each variant
//   --settle 10         seconds between the last page loaded and the reading
//   --no-floor          no floor rounds
//   --variant NAME      a variant of its own (the first one replaces the default "program");
//                       the options below apply to the last variant named
//   --program PATH      the program that variant starts (default: the one built beside); an older
//                       build in a folder of its own, say, with its window-shell module beside it
//   --env NAME=VALUE    an environment entry of that variant (repeatable)
//   --unlogged-pages S  for a build whose log does not name its pages' loads: the pages count as
//                       loaded S seconds after "ready"
// Figures, no assertions: the process ends with 0 unless a start failed.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/configuration/window_definition.h"
#include "bench/x11_server.h"
#include "os/registry.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Half of what the program took with a web process per window (413-427 MiB), the goal.
constexpr double kBeforeMiB = 413;
constexpr double kGoalMiB = kBeforeMiB / 2;
constexpr auto kReadyLimit = 90s;
constexpr auto kPagesLimit = 60s;
constexpr std::size_t kTopObjects = 16;
const long kPageKiB = ::sysconf(_SC_PAGESIZE) / 1024;

// The program and the display of the start under way, ended by their ids when the bench is
// interrupted (SIGINT, SIGTERM).
volatile sig_atomic_t g_program = 0;
volatile sig_atomic_t g_display = 0;

void end_current_start(int) {
  if (g_program > 0) ::kill(static_cast<pid_t>(g_program), SIGTERM);
  if (g_display > 0) ::kill(static_cast<pid_t>(g_display), SIGTERM);
  ::_exit(1);
}

double ms_since(Steady::time_point start) { return std::chrono::duration<double, std::milli>(Steady::now() - start).count(); }
double mib(double kib) { return kib / 1024; }

struct Spread {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  bool empty() const { return values.empty(); }
  double min() const { return *std::min_element(values.begin(), values.end()); }
  double max() const { return *std::max_element(values.begin(), values.end()); }
  double median() const {
    auto v = values;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  std::string text(const char* unit) const {
    if (values.empty()) return "-";
    return fmt::format("{:6.1f} {} (median {:.1f}, max {:.1f})", min(), unit, median(), max());
  }
};

struct Variant {
  std::string name;
  fs::path program;
  std::vector<std::string> environment = {};
  bool floor = false;
  std::optional<std::chrono::seconds> unlogged_pages = std::nullopt;  // pages taken as loaded this long after "ready"
};

// One process of the measured tree.
struct ProcessFigures {
  pid_t pid = 0;
  std::string name;
  double pss_kib = 0, rss_kib = 0, uss_kib = 0, anon_kib = 0;
  double alone_kib = 0;
  double quiet_kib = 0;
};

// A mapping's name in the tree's list: the file, or the kind of anonymous memory and its process.
struct ObjectFigures {
  double pss_kib = 0;
  double alone_kib = 0;
  double quiet_kib = 0;
};

struct Reading {
  std::vector<ProcessFigures> processes;
  std::map<std::string, ObjectFigures> objects;
  bool frames_readable = true;
  double pss_kib() const {
    double sum = 0;
    for (const auto& p : processes) sum += p.pss_kib;
    return sum;
  }
  double alone_kib() const {
    double sum = 0;
    for (const auto& p : processes) sum += p.alone_kib;
    return sum;
  }
  double quiet_kib() const {
    double sum = 0;
    for (const auto& p : processes) sum += p.quiet_kib;
    return sum;
  }
};

struct Run {
  bool ok = false;
  std::string failure;
  std::map<std::string, double> page_ms;  // window label -> launch to its page loaded
  Reading reading;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<pid_t> process_tree(pid_t root) {
  std::vector<pid_t> out{root};
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(fmt::format("/proc/{}/task", out[i]), ec)) {
      std::istringstream children(read_text(task.path() / "children"));
      for (pid_t child; children >> child;)
        if (std::find(out.begin(), out.end(), child) == out.end()) out.push_back(child);
    }
  }
  return out;
}

std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

double field_kib(const std::string& rollup, std::string_view field) {
  const std::string key = "\n" + std::string(field) + ":";
  auto at = ("\n" + rollup).find(key);
  if (at == std::string::npos) return 0;
  return std::strtod(rollup.c_str() + at + key.size() - 1, nullptr);
}

struct Mapping {
  std::uintptr_t start = 0, end = 0;
  std::string object;
  double pss_kib = 0;
};

// The process's mappings with their PSS, each named for the tree's list.
std::vector<Mapping> mappings_of(pid_t pid, const std::string& process) {
  std::vector<Mapping> out;
  std::istringstream smaps(read_text(fmt::format("/proc/{}/smaps", pid)));
  for (std::string line; std::getline(smaps, line);) {
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      Mapping m;
      m.start = std::stoull(line.substr(0, dash), nullptr, 16);
      m.end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
      // address perms offset dev inode [name]
      std::istringstream fields(line);
      std::string skip, name;
      for (int i = 0; i < 5; ++i) fields >> skip;
      std::getline(fields >> std::ws, name);
      if (name.empty()) name = "[anonymous]";
      m.object = name.front() == '/' ? name : fmt::format("{} of {}", name, process);
      out.push_back(std::move(m));
    } else if (line.rfind("Pss:", 0) == 0 && !out.empty()) {
      out.back().pss_kib = std::strtod(line.c_str() + 4, nullptr);
    }
  }
  return out;
}

constexpr std::uint64_t kPresent = 1ull << 63;
constexpr std::uint64_t kFrameMask = (1ull << 55) - 1;
constexpr std::size_t kMostProcesses = 64;  // one bit each

// The tree under `root`, and `beside` (its display server): processes whose pages are shared with
// the tree in the quiet figure.
Reading read_tree(pid_t root, pid_t beside) {
  Reading reading;
  std::vector<pid_t> pids = process_tree(root);
  pids.resize(std::min(pids.size(), kMostProcesses - 1));
  const std::size_t tree = pids.size();
  if (beside > 0) pids.push_back(beside);
  const std::uint64_t tree_bits = tree == 64 ? ~0ull : (1ull << tree) - 1;
  // Each physical page: which processes map it, and the first of the tree's mappings seen.
  struct Frame {
    std::uint64_t owners = 0;
    const std::string* object = nullptr;
  };
  std::unordered_map<std::uint64_t, Frame> frames;
  std::vector<std::vector<Mapping>> maps_of(pids.size());
  std::vector<bool> read(pids.size(), false);
  for (std::size_t i = 0; i < pids.size(); ++i) {
    const pid_t pid = pids[i];
    const std::string name = trim(read_text(fmt::format("/proc/{}/comm", pid)));
    const std::string rollup = read_text(fmt::format("/proc/{}/smaps_rollup", pid));
    if (rollup.empty()) continue;  // gone meanwhile
    read[i] = true;
    maps_of[i] = mappings_of(pid, name);
    if (i < tree) {
      ProcessFigures p;
      p.pid = pid;
      p.name = name;
      p.pss_kib = field_kib(rollup, "Pss");
      p.rss_kib = field_kib(rollup, "Rss");
      p.uss_kib = field_kib(rollup, "Private_Clean") + field_kib(rollup, "Private_Dirty");
      p.anon_kib = field_kib(rollup, "Anonymous");
      reading.processes.push_back(p);
      for (const Mapping& m : maps_of[i]) reading.objects[m.object].pss_kib += m.pss_kib;
    }
    const int pagemap = ::open(fmt::format("/proc/{}/pagemap", pid).c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) {
      reading.frames_readable = false;
      continue;
    }
    std::vector<std::uint64_t> entries;
    for (const Mapping& m : maps_of[i]) {
      if (m.object.starts_with("[vsyscall]")) continue;
      const std::size_t pages = (m.end - m.start) / static_cast<std::size_t>(kPageKiB * 1024);
      entries.resize(pages);
      const off_t at = static_cast<off_t>(m.start / static_cast<std::uintptr_t>(kPageKiB * 1024) * 8);
      const ssize_t got = ::pread(pagemap, entries.data(), pages * 8, at);
      if (got <= 0) continue;
      for (std::size_t k = 0; k < static_cast<std::size_t>(got) / 8; ++k) {
        if (!(entries[k] & kPresent)) continue;
        const std::uint64_t frame = entries[k] & kFrameMask;
        if (frame == 0) {
          reading.frames_readable = false;  // frames hidden from this reader
          continue;
        }
        if (i >= tree) {  // the display server's pages count only where the tree maps them too
          if (auto it = frames.find(frame); it != frames.end()) it->second.owners |= 1ull << i;
          continue;
        }
        Frame& f = frames[frame];
        f.owners |= 1ull << i;
        if (f.object == nullptr) f.object = &m.object;
      }
    }
    ::close(pagemap);
  }
  if (!reading.frames_readable) return reading;
  std::vector<double> alone(tree, 0), quiet(tree, 0);
  for (const auto& [frame, f] : frames) {
    const double page = static_cast<double>(kPageKiB);
    const int in_tree = std::popcount(f.owners & tree_bits);
    const int all = std::popcount(f.owners);
    for (std::size_t i = 0; i < tree; ++i)
      if (f.owners & (1ull << i)) {
        alone[i] += page / in_tree;
        quiet[i] += page / all;
      }
    reading.objects[*f.object].alone_kib += page;
    reading.objects[*f.object].quiet_kib += page * in_tree / all;
  }
  for (ProcessFigures& p : reading.processes)
    for (std::size_t i = 0; i < tree; ++i)
      if (pids[i] == p.pid) {
        p.alone_kib = alone[i];
        p.quiet_kib = quiet[i];
      }
  return reading;
}

bool wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = Steady::now() + limit;
  while (Steady::now() < until) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Ends the program by its id (SIGTERM, its quit), then waits for the processes it started (WebKit's
// helpers end with their parent's connection); kills by id what is left.
void end_tree(pid_t root) {
  const std::vector<pid_t> tree = process_tree(root);
  ::kill(root, SIGTERM);
  if (!wait_for_end(root, 30s)) {
    std::fprintf(stderr, "the process %d did not end on SIGTERM\n", root);
    ::kill(root, SIGKILL);
    ::waitpid(root, nullptr, 0);
  }
  for (std::size_t i = 1; i < tree.size(); ++i) {
    const auto until = Steady::now() + 5s;
    while (Steady::now() < until && ::kill(tree[i], 0) == 0) std::this_thread::sleep_for(20ms);
    if (::kill(tree[i], 0) == 0) ::kill(tree[i], SIGKILL);
  }
}

// One start under a display of its own, over a folder of its own that goes with it.
class Start {
 public:
  // `environment` ("NAME=VALUE") on top of this process's, whose session bus the program does not
  // get: it would seal its key in the user's keyring.
  Start() {
    char pattern[] = "/tmp/quillmere-footprint-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) home_ = pattern;
  }

  std::optional<std::string> launch(const fs::path& program, std::vector<std::string> environment) {
    if (home_.empty()) return "no folder for the start";
    const auto display = qm::bench::start_server(server_, "1920x1080x24");
    if (!display) return "no virtual display could be started";
    for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      environment.push_back(fmt::format("{}={}", name, (home_ / name).string()));
    environment.insert(environment.begin(), {"DISPLAY=" + *display, "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                                             "HOME=" + home_.string()});
    std::vector<std::pair<std::string, std::optional<std::string>>> kept;
    const auto put = [&](const std::string& name, const char* value) {
      const char* before = std::getenv(name.c_str());
      kept.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
      if (value) ::setenv(name.c_str(), value, 1);
      else ::unsetenv(name.c_str());
    };
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"}) put(name, nullptr);
    for (const std::string& entry : environment) {
      const auto equals = entry.find('=');
      put(entry.substr(0, equals), equals == std::string::npos ? "" : entry.c_str() + equals + 1);
    }
    launched_ = Steady::now();
    pid_ = qm::bench::spawn({program.string()}, "", output().string());
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
    if (pid_ <= 0) return "the program could not be started";
    g_program = pid_;
    g_display = server_.pid;
    return std::nullopt;
  }

  ~Start() {
    if (pid_ > 0) end_tree(pid_);
    g_program = 0;
    qm::bench::end(std::exchange(server_.pid, -1));
    g_display = 0;
    std::error_code ignored;
    if (!home_.empty()) fs::remove_all(home_, ignored);
  }

  pid_t pid() const { return pid_; }
  pid_t display() const { return server_.pid; }
  const fs::path& home() const { return home_; }
  fs::path output() const { return home_ / "output.txt"; }
  double ms_since_launch() const { return ms_since(launched_); }
  // True when the program already ended (it is then reaped).
  bool ended() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }

 private:
  fs::path home_;
  qm::bench::Server server_;
  pid_t pid_ = -1;
  Steady::time_point launched_;
};

Run run_program(const Variant& variant, std::chrono::seconds settle) {
  Run run;
  Start start;
  // No start looks for an update (the group policy of the desktop it stands on says so).
  qm::os::Desktop(start.home() / "os")
      .registry()
      .set_dword(qm::os::kHkeyLocalMachine, "SOFTWARE\\Policies\\Quillmere", "DisableAutoUpdate", 1);
  std::vector<std::string> env{"LOCALAPPDATA=" + (start.home() / "local").string(),
                               "QUILLMERE_OS_ROOT=" + (start.home() / "os").string()};
  env.insert(env.end(), variant.environment.begin(), variant.environment.end());
  if (auto failed = start.launch(variant.program, env)) {
    run.failure = *failed;
    return run;
  }
  const fs::path log = start.home() / "local" / "Quillmere" / "logs" / "quillmere.log";
  std::optional<Steady::time_point> ready_at;
  const auto launched = Steady::now();
  while (Steady::now() - launched < kReadyLimit + kPagesLimit) {
    const std::string text = read_text(log);
    if (!ready_at && text.find("][quillmere_lib::startup] ready\n") != std::string::npos) ready_at = Steady::now();
    for (std::string_view label : qm::app::kWindowLabels) {
      const bool loaded = variant.unlogged_pages
                              ? ready_at && Steady::now() - *ready_at >= *variant.unlogged_pages
                              : text.find(fmt::format("the {} window's page is loaded", label)) != std::string::npos;
      if (loaded && !run.page_ms.contains(std::string(label))) run.page_ms[std::string(label)] = start.ms_since_launch();
    }
    if (ready_at && run.page_ms.size() == qm::app::kWindowLabels.size()) break;
    if (!ready_at && Steady::now() - launched > kReadyLimit) break;
    if (start.ended()) {
      run.failure = "the program ended early: " + trim(read_text(start.output()));
      return run;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (!ready_at) {
    run.failure = "no \"ready\" in the log";
  } else if (run.page_ms.size() != qm::app::kWindowLabels.size()) {
    run.failure = fmt::format("{} of {} pages loaded", run.page_ms.size(), qm::app::kWindowLabels.size());
  } else {
    std::this_thread::sleep_for(settle);
    run.reading = read_tree(start.pid(), start.display());
    run.ok = true;
  }
  return run;
}

Run run_floor(const fs::path& floor_program, std::chrono::seconds settle) {
  Run run;
  Start start;
  if (auto failed = start.launch(floor_program, {})) {
    run.failure = *failed;
    return run;
  }
  const auto launched = Steady::now();
  while (read_text(start.output()).find("loaded") == std::string::npos) {
    if (start.ended() || Steady::now() - launched > kPagesLimit) {
      run.failure = "the floor's page did not load";
      return run;
    }
    std::this_thread::sleep_for(20ms);
  }
  run.page_ms["empty page"] = start.ms_since_launch();
  std::this_thread::sleep_for(settle);
  run.reading = read_tree(start.pid(), start.display());
  run.ok = true;
  return run;
}

struct Floor {
  Spread pss, quiet, alone;
};

void print_variant(const Variant& variant, const std::vector<Run>& runs, const Floor* floor) {
  Spread pss, quiet, alone;
  std::map<std::string, Spread> page_ms;
  struct PerProcess {
    Spread pss, quiet, alone, uss;
  };
  std::map<std::string, PerProcess> by_process;
  const Run* last = nullptr;
  std::size_t failed = 0;
  bool frames = true;
  for (const Run& run : runs) {
    if (!run.ok) {
      ++failed;
      continue;
    }
    last = &run;
    frames = frames && run.reading.frames_readable;
    pss.add(mib(run.reading.pss_kib()));
    quiet.add(mib(run.reading.quiet_kib()));
    alone.add(mib(run.reading.alone_kib()));
    for (const auto& [label, ms] : run.page_ms) page_ms[label].add(ms);
    std::map<std::string, int> seen;
    for (const ProcessFigures& p : run.reading.processes) {
      // A second process of one name (a second web process) is a row of its own.
      const int n = ++seen[p.name];
      PerProcess& row = by_process[n > 1 ? fmt::format("{} #{}", p.name, n) : p.name];
      row.pss.add(mib(p.pss_kib));
      row.quiet.add(mib(p.quiet_kib));
      row.alone.add(mib(p.alone_kib));
      row.uss.add(mib(p.uss_kib));
    }
  }
  fmt::print("{}{}: {} runs{}\n", variant.name, variant.floor ? " (the floor: a bare WebKitGTK window, empty page)" : "",
             runs.size() - failed, failed ? fmt::format(", {} failed", failed) : "");
  if (!variant.environment.empty()) {
    std::string env;
    for (const auto& e : variant.environment) env += " " + e;
    fmt::print("  environment:{}\n", env);
  }
  if (pss.empty()) return;
  const auto against_floor = [&](const Spread& mine, const Spread Floor::*which) {
    if (!floor || (floor->*which).empty()) return std::string();
    return fmt::format("  {:.2f}x the floor", mine.median() / (floor->*which).median());
  };
  const auto against_goal = [&](const Spread& mine) {
    if (variant.floor) return std::string();
    return fmt::format("  (goal: at most {:.1f} MiB, half of {:.0f}; the median is {:.2f} of {:.0f})", kGoalMiB,
                       kBeforeMiB, mine.median() / kBeforeMiB, kBeforeMiB);
  };
  fmt::print("  PSS     {}{}{}\n", pss.text("MiB"), against_goal(pss), against_floor(pss, &Floor::pss));
  if (frames) {
    fmt::print("  quiet   {}{}{}\n", quiet.text("MiB"), against_goal(quiet), against_floor(quiet, &Floor::quiet));
    fmt::print("  alone   {}{}\n", alone.text("MiB"), against_floor(alone, &Floor::alone));
  } else {
    fmt::print("  quiet, alone: - (page frames are not readable here: needs CAP_SYS_ADMIN)\n");
  }
  fmt::print("  per process (medians, MiB):\n");
  for (const auto& [name, row] : by_process)
    if (frames)
      fmt::print("    {:18s} PSS {:6.1f}  quiet {:6.1f}  alone {:6.1f}  USS {:6.1f}\n", name, row.pss.median(),
                 row.quiet.median(), row.alone.median(), row.uss.median());
    else
      fmt::print("    {:18s} PSS {:6.1f}  USS {:6.1f}\n", name, row.pss.median(), row.uss.median());
  std::string pages;
  for (const auto& [label, ms] : page_ms) pages += fmt::format("  {} {:.0f}", label, ms.median());
  if (variant.unlogged_pages)
    fmt::print("  page loads not logged by this build: read {} s after ready\n", variant.unlogged_pages->count());
  else
    fmt::print("  page loaded, ms after launch (medians):{}\n", pages);
  // The heaviest objects of the last run.
  std::vector<std::pair<std::string, ObjectFigures>> objects(last->reading.objects.begin(), last->reading.objects.end());
  std::sort(objects.begin(), objects.end(), [&](const auto& a, const auto& b) {
    return frames ? a.second.alone_kib > b.second.alone_kib : a.second.pss_kib > b.second.pss_kib;
  });
  fmt::print("  heaviest in the tree (last run, MiB):  alone  quiet    PSS\n");
  for (std::size_t i = 0; i < std::min(kTopObjects, objects.size()); ++i)
    fmt::print("    {:>34.34s}  {:6.1f} {:6.1f} {:6.1f}\n", fs::path(objects[i].first).filename().string(),
               mib(objects[i].second.alone_kib), mib(objects[i].second.quiet_kib), mib(objects[i].second.pss_kib));
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 4;
  std::chrono::seconds settle(10);
  bool floor = true;
  std::vector<Variant> variants;
  const fs::path built = QM_PROGRAM;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const bool has_value = i + 1 < argc;
    if (arg == "--no-floor") {
      floor = false;
    } else if (arg == "--rounds" && has_value) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--settle" && has_value) {
      settle = std::chrono::seconds(std::max(0, std::atoi(argv[++i])));
    } else if (arg == "--variant" && has_value) {
      variants.push_back({.name = argv[++i], .program = built});
    } else if ((arg == "--program" || arg == "--env" || arg == "--unlogged-pages") && has_value) {
      if (variants.empty()) variants.push_back({.name = "program", .program = built});
      if (arg == "--program") variants.back().program = argv[++i];
      else if (arg == "--env") variants.back().environment.emplace_back(argv[++i]);
      else variants.back().unlogged_pages = std::chrono::seconds(std::max(0, std::atoi(argv[++i])));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--settle SECONDS] [--no-floor] "
                   "[--variant NAME [--program PATH] [--env NAME=VALUE]... [--unlogged-pages S]]...\n",
                   argv[0]);
      return 2;
    }
  }
  if (variants.empty()) variants.push_back({.name = "program", .program = built});
  if (floor) variants.push_back({.name = "floor", .program = QM_FLOOR_PROGRAM, .floor = true});
  for (const Variant& v : variants)
    if (!v.floor && !fs::exists(v.program)) {
      std::fprintf(stderr, "no program at %s\n", v.program.c_str());
      return 2;
    }

  struct sigaction interrupted {};
  interrupted.sa_handler = end_current_start;
  ::sigaction(SIGINT, &interrupted, nullptr);
  ::sigaction(SIGTERM, &interrupted, nullptr);
  std::vector<std::vector<Run>> runs(variants.size());
  bool all_ok = true;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < variants.size(); ++k) {
      const std::size_t v = (k + static_cast<std::size_t>(round)) % variants.size();
      Run run = variants[v].floor ? run_floor(variants[v].program, settle) : run_program(variants[v], settle);
      if (run.ok) {
        fmt::print(stderr, "round {} {}: PSS {:.1f} MiB, quiet {:.1f} MiB, alone {:.1f} MiB\n", round + 1,
                   variants[v].name, mib(run.reading.pss_kib()), mib(run.reading.quiet_kib()),
                   mib(run.reading.alone_kib()));
      } else {
        fmt::print(stderr, "round {} {}: {}\n", round + 1, variants[v].name, run.failure);
        all_ok = false;
      }
      runs[v].push_back(std::move(run));
    }
  }

  Floor floor_figures;
  for (std::size_t v = 0; v < variants.size(); ++v)
    if (variants[v].floor)
      for (const Run& run : runs[v])
        if (run.ok) {
          floor_figures.pss.add(mib(run.reading.pss_kib()));
          floor_figures.quiet.add(mib(run.reading.quiet_kib()));
          floor_figures.alone.add(mib(run.reading.alone_kib()));
        }
  fmt::print("windows_footprint: {} rounds, each variant in turn, readings {} s after the last page loaded\n", rounds,
             settle.count());
  fmt::print("  PSS: as the kernel counts it now, pages shared with whatever runs on the machine\n");
  fmt::print("  quiet: pages shared only among the program's processes and its display server\n");
  fmt::print("  alone: pages shared only among the program's processes\n");
  for (std::size_t v = 0; v < variants.size(); ++v)
    print_variant(variants[v], runs[v], variants[v].floor ? nullptr : &floor_figures);
  return all_ok ? 0 : 1;
}
