// The real program's start on a history, in a new process each time, beside its floors in the
// same run. Per size (default 10,000 and 100,000 clips):
//   seeding       a data folder filled through the real capture pipeline (the program's own
//                 start-up in this process, then one clipboard change per clip), once
//   ready         launch of the program without a display to its log's "ready" line, over
//                 several rounds; each round first starts the program on an empty history (the
//                 floor: the start that does not grow with the history)
//   index         launch to the log's "search index complete" line, the rebuild's own time as the
//                 log gives it, and the floor of the rebuild: a bare in-memory FTS5 trigram table
//                 filled with the same texts, in this process, in the same round
//   memory        the program's resident set once the index is complete
//   libraries     the shared objects the headless program has loaded, and whether any of them is
//                 GTK, WebKit or GStreamer
//   search        in this process, on the seeded store reopened as the program opens it: a search
//                 while the index is rebuilt (read from the clips) against waiting for the
//                 rebuild, for a rare and a common word
//   first page    the first page of the history in a fresh process (this program again, with
//                 --first-page) against the same page in that warm process
// Each figure prints its fastest, median and slowest round. Release build:
//   cmake --build build/release --target startup_on_history && build/release/bench/startup_on_history
// Options: --sizes 10000,100000  --rounds 4

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "app/capture/capture_record.h"
#include "app/shell/headless_shell.h"
#include "app/shell/state_store.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/run_startup.h"
#include "app/startup/startup_clock.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "core/capture/capture_host.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key_store.h"
#include "core/crypto/startup_paths.h"
#include "app/capture/run_end_notes.h"
#include "core/settings/settings_store.h"
#include "core/store/db/search_snapshot.h"
#include "core/store/db/search_table.h"
#include "core/store/search/clip_query.h"
#include "core/store/sqlite_clip_store.h"
#include "os/registry.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_protect.h"
#include "platform/data_protection/system_data_protection.h"
#include "bench/synthetic_clips.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace qm;

constexpr std::uint64_t kSeed = 0x5eed'c11b'0000'0038;

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

struct Spread {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double min() const { return *std::min_element(values.begin(), values.end()); }
  double max() const { return *std::max_element(values.begin(), values.end()); }
  double median() const {
    auto v = values;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::string text(const char* unit = "ms") const {
    if (values.empty()) return "-";
    return fmt::format("{:.1f} {} (median {:.1f}, max {:.1f}, {} runs)", min(), unit, median(), max(), values.size());
  }
};

// A data folder of its own: the program's LOCALAPPDATA and its desktop's root.
struct Home {
  fs::path root;
  fs::path local() const { return root / "local"; }
  fs::path os_root() const { return root / "os"; }
  fs::path data_dir() const { return local() / "Quillmere"; }
  fs::path log_file() const { return data_dir() / "logs" / "quillmere.log"; }
};

Home make_home(const std::string& name) {
  char pattern[] = "/tmp/quillmere-startup-history-XXXXXX";
  Home home{fs::path(::mkdtemp(pattern)) / name};
  fs::create_directories(home.root);
  return home;
}

void point_environment_at(const Home& home) {
  ::setenv("LOCALAPPDATA", home.local().c_str(), 1);
  ::setenv("QUILLMERE_OS_ROOT", home.os_root().c_str(), 1);
}

// The texts copied, one clipboard change each; what they put in the search table.
std::vector<std::string> seed(const Home& home, std::size_t clips) {
  point_environment_at(home);
  os::Desktop desktop(home.os_root(), os::ClockMode::kRealTime);
  // No start looks for an update (the group policy of the desktop the runs stand on says so).
  desktop.registry().set_dword(os::kHkeyLocalMachine, "SOFTWARE\\Policies\\Quillmere", "DisableAutoUpdate", 1);
  app::HeadlessShell shell;
  auto records = app::run_startup(shell, {desktop, home.data_dir(), std::make_shared<app::StartupClock>()}, {});
  if (!records) {
    std::fprintf(stderr, "the seeding start failed: %s\n", records.error().message.c_str());
    std::exit(1);
  }
  const std::shared_ptr<app::AppState> state = (*records)->find<app::AppState>();
  CaptureHost& capture = *(*records)->find<app::CaptureRecord>()->host;
  // The seeded history outlives the runs: the start's judgement of the previous run is done
  // before the seeding, and no moment clears it.
  (void)(*records)->find<app::CaptureRecord>()->run_end->wait_previous_run_checked(std::chrono::seconds(60));
  (void)state->settings->update_settings([&](AppSettings& s) {
    s.max_clips = static_cast<std::uint32_t>(clips + 1000);
    s.clear_moments = std::nullopt;
  });
  bench::ClipSource source(kSeed);
  std::vector<std::string> texts;
  std::uint32_t sequence = 2;
  while (texts.size() < clips) {
    CapturedClip clip = source.next();
    if (clip.kind != ClipKind::Text) continue;  // the synthetic pictures and file lists carry no payload
    ClipboardSnapshot snapshot;
    snapshot.text = std::string(reinterpret_cast<const char*>(clip.content.data()), clip.content.size());
    snapshot.formats = {"CF_UNICODETEXT", "CF_LOCALE", "CF_TEXT", "CF_OEMTEXT"};
    AppFacts app;
    app.display_name = clip.source_app.value_or("Editor");
    app.process_name = clip.source_process.value_or("editor.exe");
    app.process_id = 4242;
    snapshot.source_app = std::move(app);
    snapshot.sequence = sequence++;
    texts.push_back(fts_text_of(ClipKind::Text, false, *snapshot.text, std::nullopt).value_or(""));
    capture.run_capture_pipeline(std::move(snapshot));
  }
  const auto stored = state->store->count_clips().value_or(0);
  if (stored != clips) std::fprintf(stderr, "seeded %zu clips, the store holds %llu\n", clips, static_cast<unsigned long long>(stored));
  app::exit_cleanup(*state);
  return texts;
}

// What SQLite itself needs for the same texts: an in-memory FTS5 trigram table, one prepared
// insert, one transaction.
double bare_fts_fill_ms(const std::vector<std::string>& texts) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db,
               "CREATE VIRTUAL TABLE clips_fts USING fts5(id UNINDEXED, content, tokenize='trigram case_sensitive 1')",
               nullptr, nullptr, nullptr);
  const std::string id(32, 'a');
  const auto start = Steady::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO clips_fts (rowid, id, content) VALUES (?, ?, ?)", -1, &insert, nullptr);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(insert, 2, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double took = ms_since(start);
  sqlite3_close(db);
  return took;
}

// One start of the program, watched through its log.
struct Start {
  double ready_ms = 0;
  std::optional<double> index_complete_ms;  // launch to the "search index complete" line
  std::optional<double> rebuild_ms;         // the rebuild's own time, as the line gives it
  bool from_snapshot = false;               // the table was loaded from its snapshot
  double rss_mib = 0;                       // once the index is complete (or at ready)
  std::size_t shared_objects = 0;
  std::vector<std::string> toolkit_objects;  // GTK, WebKit, GStreamer
};

std::string read_from(const fs::path& file, std::uintmax_t offset) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(offset));
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::optional<double> number_after(const std::string& log, const std::string& marker) {
  auto at = log.find(marker);
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(log.c_str() + at + marker.size(), nullptr);
}

double rss_mib(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

void read_loaded_objects(pid_t pid, Start& start) {
  std::ifstream maps(fmt::format("/proc/{}/maps", pid));
  std::set<std::string> objects;
  std::string line;
  while (std::getline(maps, line)) {
    auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) objects.insert(path);
  }
  start.shared_objects = objects.size();
  for (const auto& path : objects) {
    const std::string name = fs::path(path).filename().string();
    for (const char* toolkit : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libgst"})
      if (name.rfind(toolkit, 0) == 0) start.toolkit_objects.push_back(name);
  }
}

Start start_program(const Home& home, bool wait_for_index) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") || entry.starts_with("LOCALAPPDATA=") ||
        entry.starts_with("QUILLMERE_OS_ROOT="))
      continue;
    env_text.emplace_back(entry);
  }
  env_text.push_back("LOCALAPPDATA=" + home.local().string());
  env_text.push_back("QUILLMERE_OS_ROOT=" + home.os_root().string());
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = QM_PROGRAM;
  char* argv[] = {program.data(), nullptr};

  std::error_code ec;
  const std::uintmax_t offset = fs::exists(home.log_file(), ec) ? fs::file_size(home.log_file(), ec) : 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto launched = Steady::now();
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);

  Start start;
  bool ready = false;
  const auto give_up = launched + std::chrono::seconds(120);
  while (Steady::now() < give_up) {
    const std::string log = read_from(home.log_file(), offset);
    if (!ready && log.find("] ready\n") != std::string::npos) {
      start.ready_ms = ms_since(launched);
      ready = true;
      read_loaded_objects(pid, start);
      if (!wait_for_index) break;
    }
    if (ready) {
      if (auto took = number_after(log, "search index complete after ")) {
        start.index_complete_ms = ms_since(launched);
        start.rebuild_ms = took;
        start.from_snapshot = log.find("(from its snapshot)") != std::string::npos;
        break;
      }
      if (log.find("the search index could not be rebuilt") != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!ready) std::fprintf(stderr, "the program did not log \"ready\" within two minutes\n");
  start.rss_mib = rss_mib(pid);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return start;
}

std::shared_ptr<SqliteClipStore> open_as_the_program(const Home& home, os::Desktop& desktop) {
  auto protection = std::make_shared<const platform::SystemDataProtection>(desktop.protect());
  MasterKeyStore keys(std::make_shared<StartupPaths>(home.data_dir(), protection));
  auto key = keys.load_or_create();
  if (!key) std::exit(1);
  auto store = open_store(home.data_dir() / "quillmere.db", std::make_shared<const ContentCipher>(*key),
                          std::make_shared<app::StartupClock>());
  if (!store || !(*store)->migrate()) std::exit(1);
  return *store;
}

double timed_query_ms(SqliteClipStore& store, const ClipQuery& q) {
  const auto start = Steady::now();
  auto found = store.query_clips(q);
  if (!found) std::fprintf(stderr, "query failed: %s\n", found.error().text().c_str());
  return ms_since(start);
}

// A search while the index is rebuilt, answered from the clips, beside the wait for the rebuild.
void searches_during_rebuild(const Home& home, const std::string& rare, const std::string& common) {
  point_environment_at(home);
  os::Desktop desktop(home.os_root(), os::ClockMode::kRealTime);
  Spread rare_scan, common_scan, rebuild;
  for (int round = 0; round < 3; ++round) {
    auto store = open_as_the_program(home, desktop);
    const auto started = Steady::now();
    std::jthread rebuilding([&] { (void)store->rebuild_search_index({}); });
    ClipQuery q;
    q.search = rare;
    rare_scan.add(timed_query_ms(*store, q));
    q.search = common;
    common_scan.add(timed_query_ms(*store, q));
    rebuilding.join();
    rebuild.add(ms_since(started));
  }
  fmt::print("  search while the index is rebuilt (read from the clips), first page:\n");
  fmt::print("    rare word \"{}\"   {}\n", rare, rare_scan.text());
  fmt::print("    common word \"{}\" {}\n", common, common_scan.text());
  fmt::print("    waiting for the rebuild instead: {} from the store's open\n", rebuild.text());
}

// The program's start of the search table in this process (the snapshot its last exit wrote), and
// a rare word searched at once, then again once the table is complete.
void first_search_after_start(const Home& home, const std::string& rare) {
  point_environment_at(home);
  os::Desktop desktop(home.os_root(), os::ClockMode::kRealTime);
  Spread at_once, complete, loaded;
  for (int round = 0; round < 3; ++round) {
    auto store = open_as_the_program(home, desktop);
    const auto started = Steady::now();
    store->start_search_rebuild();
    ClipQuery q;
    q.search = rare;
    at_once.add(timed_query_ms(*store, q));
    while (!store->store_flag()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    loaded.add(ms_since(started));
    complete.add(timed_query_ms(*store, q));
  }
  fmt::print("  rare word \"{}\" searched as the table starts (snapshot): {} (goal: under 10 ms)\n", rare,
             at_once.text());
  fmt::print("    table complete after       {}\n", loaded.text());
  fmt::print("    the same search once it is {}\n", complete.text());
}

void first_page_fresh_and_warm(const Home& home) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string command = fmt::format("'{}' --first-page '{}'", self, home.root.string());
  std::fflush(stdout);
  for (int round = 0; round < 3; ++round) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the first-page process failed\n");
  }
}

int first_page_child(const fs::path& root) {
  spdlog::set_level(spdlog::level::warn);
  Home home{root};
  point_environment_at(home);
  os::Desktop desktop(home.os_root(), os::ClockMode::kRealTime);
  auto store = open_as_the_program(home, desktop);
  ClipQuery q;  // the popup's first page: 200 clips, pinned first
  const double fresh = timed_query_ms(*store, q);
  Spread warm;
  for (int i = 0; i < 20; ++i) warm.add(timed_query_ms(*store, q));
  fmt::print("  first page (200 clips): fresh process {:.2f} ms, warm {:.2f} ms (median {:.2f})\n", fresh, warm.min(),
             warm.median());
  return 0;
}

std::vector<std::size_t> sizes_from(const std::string& list) {
  std::vector<std::size_t> out;
  std::stringstream in(list);
  std::string part;
  while (std::getline(in, part, ',')) out.push_back(std::stoul(part));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--first-page") return first_page_child(argv[2]);
  std::vector<std::size_t> sizes{10'000, 100'000};
  int rounds = 4;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string_view(argv[i]) == "--sizes") sizes = sizes_from(argv[i + 1]);
    if (std::string_view(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  spdlog::set_level(spdlog::level::warn);

  const Home empty = make_home("empty");
  (void)seed(empty, 0);
  for (std::size_t size : sizes) {
    const Home home = make_home(fmt::format("history-{}", size));
    const auto seeding = Steady::now();
    const std::vector<std::string> texts = seed(home, size);
    fmt::print("startup_on_history/{}: seeded through the capture pipeline in {:.1f} s\n", size,
               ms_since(seeding) / 1000);
    Spread empty_ready, ready, complete, rebuild, floor, rss, held_ready, held_after_ready;
    Start last;
    int held_rounds = 0;
    for (int round = 0; round < rounds; ++round) {
      empty_ready.add(start_program(empty, false).ready_ms);
      // With the snapshot the previous exit wrote; then without it, which rebuilds.
      const Start held = start_program(home, true);
      held_ready.add(held.ready_ms);
      if (held.index_complete_ms) held_after_ready.add(*held.index_complete_ms - held.ready_ms);
      held_rounds += held.from_snapshot ? 1 : 0;
      std::error_code gone;
      fs::remove(home.data_dir() / kSearchSnapshotName, gone);
      last = start_program(home, true);
      ready.add(last.ready_ms);
      if (last.index_complete_ms) complete.add(*last.index_complete_ms);
      if (last.rebuild_ms) rebuild.add(*last.rebuild_ms);
      rss.add(last.rss_mib);
      floor.add(bare_fts_fill_ms(texts));
    }
    fmt::print("  with the snapshot ({} of {} starts loaded it):\n", held_rounds, rounds);
    fmt::print("    launch to ready         {}\n", held_ready.text());
    fmt::print("    ready over empty start  {:.2f} (fastest over fastest; goal: at most 1.2)\n",
               held_ready.min() / empty_ready.min());
    fmt::print("    index complete after ready {} (goal: at most 300 ms)\n", held_after_ready.text());
    fmt::print("  without it (the rebuild):\n");
    fmt::print("  launch to ready           {}\n", ready.text());
    fmt::print("  empty start (floor)       {}\n", empty_ready.text());
    fmt::print("  ready over empty start    {:.2f} (fastest over fastest; goal: at most 1.2, and ready at most 500 ms)\n",
               ready.min() / empty_ready.min());
    fmt::print("  launch to index complete  {}\n", complete.text());
    fmt::print("  rebuild's own time        {}\n", rebuild.text());
    fmt::print("  bare FTS5 fill (floor)    {}\n", floor.text());
    if (!rebuild.values.empty())
      fmt::print("  rebuild over bare fill    {:.2f} (fastest over fastest; goal: at most 0.8)\n",
                 rebuild.min() / floor.min());
    fmt::print("  RSS once the index is complete {} (goal: at most 200 MiB at 100,000 clips)\n", rss.text("MiB"));
    fmt::print("  shared objects loaded     {} (GTK, WebKit, GStreamer: {})\n", last.shared_objects,
               last.toolkit_objects.empty() ? "none" : fmt::format("{}", fmt::join(last.toolkit_objects, " ")));
    first_search_after_start(home, bench::ClipSource(kSeed).words({4000}));
    searches_during_rebuild(home, bench::ClipSource(kSeed).words({4000}), "the");
    first_page_fresh_and_warm(home);
    std::error_code ignored;
    fs::remove_all(home.root.parent_path(), ignored);
  }
  std::error_code ignored;
  fs::remove_all(empty.root.parent_path(), ignored);
  return 0;
}
