// A copy in another X11 program to its committed clip, over a real X server: Xvfb, xclip as the
// copying program, the X11 driver feeding the desktop, the clipboard service (with its 120 ms
// debounce) and the capture pipeline into a real encrypted store. Each run xclip copies a new
// text; the time runs from the driver's owner notice to the committed row. Beside it, in the same
// run, the floor: `xclip -o` reading the same text (its start, the conversion and its exit).
// Prints the median and the 95th percentile of each, in milliseconds, and the notice-to-clip time
// less the service's debounce. Release build:
//   cmake --build build/release --target x11_capture_bench && build/release/bench/x11_capture_bench

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "bench/x11_server.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/x11/x11_driver.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/clipboard/clipboard_service.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/message_thread/message_thread.h"

namespace {

using namespace qm;
using bench::end;
using bench::spawn;
using Steady = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kRuns = 60;
constexpr double kDebounceMs = 120;

struct Figures {
  double median = 0;
  double p95 = 0;
};

Figures figures(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return {runs[runs.size() / 2], runs[std::min(runs.size() - 1, runs.size() * 95 / 100)]};
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::warn);
  bench::Server server;
  auto display_name = bench::start_server(server, "1280x800x24");
  if (!display_name) {
    fmt::print("x11_capture_bench: no Xvfb could be started\n");
    return 1;
  }
  setenv("DISPLAY", display_name->c_str(), 1);
  const auto folder = std::filesystem::temp_directory_path() / fmt::format("quillmere-x11-bench-{}", getpid());
  std::filesystem::create_directories(folder / "Quillmere" / "blobs");
  int status = 0;
  {
    os::Desktop desktop(folder / "os", os::ClockMode::kRealTime);
    std::mutex mutex;
    std::condition_variable committed;
    std::optional<Steady::time_point> noticed;
    std::vector<double> to_clip;
    auto driver = os::X11Driver::start(desktop, {.display_name = *display_name,
                                                 .request_timeout = std::chrono::milliseconds(1000),
                                                 .on_owner_notice = [&] {
                                                   std::lock_guard lock(mutex);
                                                   noticed = Steady::now();
                                                 }});
    if (!driver) {
      fmt::print("x11_capture_bench: {}\n", driver.error());
      return 1;
    }
    const auto data = folder / "Quillmere";
    auto clock = std::make_shared<SystemClock>();
    auto cipher = std::make_shared<ContentCipher>(MasterKey::random());
    auto store = open_store(data / "quillmere.db", cipher, clock).value();
    (void)store->migrate_and_index();
    auto settings = std::make_shared<JsonSettingsStore>(data / "settings.json", AppSettings{});
    auto host = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), store,
                                                                 std::make_shared<BlobFiles>(data / "blobs", cipher),
                                                                 settings, nullptr, clock});
    auto thread = platform::spawn_message_thread(desktop.threads(), desktop.windows(), "quillmere-message-thread", false);
    auto apps = std::make_shared<platform::ForegroundAppFacts>(
        std::make_shared<platform::ForegroundApps>(desktop.processes(), desktop.windows()), desktop.windows());
    auto service = platform::ClipboardService::create(
        *thread, apps, {desktop.clipboard(), desktop.windows(), desktop.threads(), desktop.clock()});
    (void)service->start_clipboard_listener([&](ClipboardSnapshot snapshot) {
      host->run_capture_pipeline(std::move(snapshot));
      std::lock_guard lock(mutex);
      if (noticed) to_clip.push_back(Ms(Steady::now() - *noticed).count());
      noticed.reset();
      committed.notify_all();
    });

    std::vector<double> floor;
    bool floor_failed = false;
    pid_t owner = -1;
    for (int run = 0; run < kRuns; ++run) {
      const std::string text = fmt::format("copy {} from another program, a line of ordinary length", run);
      const auto input = folder / "copy.txt";
      std::ofstream(input) << text;
      const std::size_t before = to_clip.size();
      const pid_t next = spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", input.string()}, "", "");
      {
        std::unique_lock lock(mutex);
        committed.wait_for(lock, std::chrono::seconds(10), [&] { return to_clip.size() > before; });
      }
      end(owner);
      owner = next;
      const auto start = Steady::now();
      const pid_t reader = spawn({"xclip", "-o", "-selection", "clipboard"}, "", (folder / "out.txt").string());
      waitpid(reader, nullptr, 0);
      floor.push_back(Ms(Steady::now() - start).count());
      // A floor that read nothing (the owner gone, another text) would be no floor.
      std::ifstream out(folder / "out.txt");
      const std::string read_back((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
      if (read_back != text) {
        std::fprintf(stderr, "x11_capture: the floor's xclip -o read \"%s\", not the copied text\n", read_back.c_str());
        floor_failed = true;
      }
    }
    end(owner);
    service.reset();
    platform::stop_message_thread(*thread);
    const Figures clip = figures(to_clip), read = figures(floor);
    fmt::print("x11_capture: owner notice to committed clip: median {:.1f} ms, p95 {:.1f} ms ({} runs)\n", clip.median,
               clip.p95, to_clip.size());
    fmt::print("x11_capture: less the clipboard service's {:.0f} ms debounce: median {:.1f} ms, p95 {:.1f} ms\n",
               kDebounceMs, clip.median - kDebounceMs, clip.p95 - kDebounceMs);
    fmt::print("x11_capture: floor, xclip -o of the same text: median {:.1f} ms, p95 {:.1f} ms\n", read.median, read.p95);
    if (floor_failed) status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
