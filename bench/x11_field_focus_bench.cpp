// A focus change in a GTK program read over the accessibility bus: from the program moving its
// focus (the moment it says so, just before) to the field reader's Found for that field, through
// the bus, the X11 driver's accessibility half mirroring the field and the reader's requests,
// median and p95. Beside it the floor: a bare `atspi_accessible_get_name` round trip on the same
// entry (its cached name dropped first), from a client process of its own. Goal: within 4x.
// The program flips its focus between two labelled entries every 250 ms (the reader waits a
// quiet 60 ms after each focus event); the share up to the desktop's focus event is shown too.
// Xvfb with openbox, a session bus and the accessibility bus of the benchmark's own.
//   cmake --build build/release --target x11_field_focus_bench && build/release/bench/x11_field_focus_bench

#include <atspi/atspi.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/child_process.h"
#include "bench/x11_server.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "os/x11/x11_driver.h"
#include "platform/field_reader/field_reader.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/message_thread/message_thread.h"

namespace {

using namespace qm;
using namespace std::chrono_literals;

constexpr int kFlips = 200;
constexpr int kWarmUp = 10;  // the first flips, while the program learns who listens
constexpr int kFloorCalls = 2000;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct Figures {
  double median_us = 0;
  double p95_us = 0;
  int count = 0;
};

Figures figures_of(std::vector<double> us) {
  if (us.empty()) return {};
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 95 / 100)], static_cast<int>(us.size())};
}

// The floor, in a client of its own (the accessibility library starts once per process): the
// program's first entry ("Email"), its name asked again and again.
Figures bare_get_name(pid_t program) {
  if (atspi_init() > 1) return {};
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* entry = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps && entry == nullptr; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app == nullptr) continue;
    if (atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(program)) {
      // Depth first, bounded: the window, its box, the entry.
      std::vector<AtspiAccessible*> stack{static_cast<AtspiAccessible*>(g_object_ref(app))};
      for (int steps = 0; !stack.empty() && steps < 200 && entry == nullptr; ++steps) {
        AtspiAccessible* at = stack.back();
        stack.pop_back();
        if (atspi_accessible_get_role(at, nullptr) == ATSPI_ROLE_TEXT) {
          entry = at;
          break;
        }
        const gint children = atspi_accessible_get_child_count(at, nullptr);
        for (gint c = children; c-- > 0;)
          if (AtspiAccessible* child = atspi_accessible_get_child_at_index(at, c, nullptr)) stack.push_back(child);
        g_object_unref(at);
      }
      for (AtspiAccessible* left : stack) g_object_unref(left);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  if (entry == nullptr) return {};
  std::vector<double> us;
  for (int i = 0; i < kFloorCalls; ++i) {
    atspi_accessible_clear_cache(entry);
    const auto start = std::chrono::steady_clock::now();
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(entry, &error);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    g_free(name);
    if (error != nullptr) {
      g_error_free(error);
      return {};
    }
  }
  g_object_unref(entry);
  return figures_of(std::move(us));
}

struct Started {
  std::vector<pid_t> pids;
  ~Started() {
    for (auto it = pids.rbegin(); it != pids.rend(); ++it) bench::end(*it);
  }
};

}  // namespace

int main() {
  bench::Server server;
  const auto display = bench::start_server(server, "1280x800x24", 400);
  if (!display) {
    fmt::print(stderr, "x11_field_focus: no X server\n");
    return 1;
  }
  char folder_name[] = "/tmp/quillmere-x11-field-focus-bench-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(folder_name);
  ::setenv("DISPLAY", display->c_str(), 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("NO_AT_BRIDGE");
  int code = 1;
  {
    Started started;
    started.pids.push_back(bench::spawn({"openbox", "--sm-disable"}, "", ""));
    // The program's window is given the focus only by a window manager that runs already.
    const auto wm_check = folder / "wm-check";
    if (!wait_for([&] {
          const pid_t ask = bench::spawn({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, "", wm_check);
          ::waitpid(ask, nullptr, 0);
          return read_all(wm_check).find("window id") != std::string::npos;
        })) {
      fmt::print(stderr, "x11_field_focus: no window manager\n");
      return 1;
    }
    const auto bus_output = folder / "session-bus";
    started.pids.push_back(bench::spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, "", bus_output));
    std::string address;
    if (!wait_for([&] { return (address = read_all(bus_output)).find('\n') != std::string::npos; })) return 1;
    address.resize(address.find('\n'));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const pid_t launcher = bench::spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, "", "");
    started.pids.push_back(launcher);
    // Asked of the bus itself: a call to the launcher's name before it owns it would start a
    // second launcher with a bus of its own.
    const auto reply = folder / "a11y-owner";
    if (!wait_for([&] {
          const pid_t ask = bench::spawn({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                          "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                          "string:org.a11y.Bus"},
                                         "", reply);
          ::waitpid(ask, nullptr, 0);
          return read_all(reply).find("uint32 " + std::to_string(launcher)) != std::string::npos;
        })) {
      fmt::print(stderr, "x11_field_focus: no accessibility bus\n");
      return 1;
    }
    const auto output = folder / "fields";
    const pid_t program = bench::spawn({QM_X11_GTK_COPIER, "fields", "flip", std::to_string(kFlips)}, "", output);
    started.pids.push_back(program);
    if (!wait_for([&] { return read_all(output).find("focus:email") != std::string::npos; })) {
      fmt::print(stderr, "x11_field_focus: the GTK program never took the focus\n");
      return 1;
    }

    // Before this process has a thread or the accessibility library of its own.
    const Figures floor = bench::in_child([&] { return bare_get_name(program); });

    const std::filesystem::path root = folder / "desktop";
    std::filesystem::create_directories(root);
    os::Desktop desktop(root, os::ClockMode::kRealTime);
    auto driver = os::X11Driver::start(desktop, {.display_name = *display, .request_timeout = 300ms,
                                                 .on_owner_notice = {}, .accessibility = true});
    if (!driver || !(*driver)->follows_fields()) {
      fmt::print(stderr, "x11_field_focus: the driver does not follow fields: {}\n", driver ? "" : driver.error());
      return 1;
    }
    std::mutex mutex;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> found;
    std::vector<std::chrono::steady_clock::time_point> raised;  // the desktop's focus events
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    platform::FieldReaderHooks hooks;
    hooks.apps = std::make_shared<platform::ForegroundApps>(desktop.processes(), desktop.windows());
    hooks.accept_app = [](const std::string&, ControlKind) { return true; };
    hooks.accept_field = [](const FocusedField&) { return true; };
    hooks.deliver = [&](platform::FieldWatchEvent event) {
      if (auto* f = std::get_if<platform::FieldWatchEvent::Found>(&event.what)) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex);
        found.emplace_back(now, f->field->name);
      }
    };
    hooks.generation = generation;
    const platform::AutomationSystem system{desktop.automation(), desktop.com(),     desktop.windows(),
                                            desktop.processes(),  desktop.threads(), desktop.clock()};
    auto reader = platform::start_field_reader(system, std::move(hooks));
    auto thread = platform::spawn_message_thread(desktop.threads(), desktop.windows(), "bench-hooks", false);
    if (!reader || !thread) return 1;
    // As the field watch does: each focus event asks the reader about its window.
    auto hook = platform::call_and_wait(*thread, [&] {
      return desktop.win_events().set_win_event_hook(
          os::kEventObjectFocus, os::kEventObjectFocus,
          [&](os::Hwineventhook, std::uint32_t, os::Hwnd window, std::int32_t, std::int32_t, std::uint32_t,
              std::uint32_t) {
            {
              std::lock_guard lock(mutex);
              raised.push_back(std::chrono::steady_clock::now());
            }
            reader->send({++*generation, window, false, false}); },
          0, 0, os::kWinEventSkipOwnProcess);
    });
    if (!hook || !*hook) return 1;
    const bool carried = wait_for([&] {
      for (os::Hwnd w : desktop.windows().enum_windows())
        if (desktop.windows().get_window_text(w).value_or("") == "x11 test fields") return true;
      return false;
    });
    if (carried) {
      std::this_thread::sleep_for(500ms);
      ::kill(program, SIGUSR1);
      wait_for([&] { return read_all(output).find("flipped") != std::string::npos; }, 180s);
      std::this_thread::sleep_for(500ms);
    }
    (void)platform::call_and_wait(*thread, [&] { return desktop.win_events().unhook_win_event(**hook); });
    platform::stop_message_thread(*thread);
    reader.reset();
    driver->reset();

    // Each flip's first Found of its field before the next flip.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> flips;
    std::istringstream lines(read_all(output));
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("flip:")) continue;
      const auto space = line.find(' ');
      const std::chrono::steady_clock::time_point at{std::chrono::microseconds(std::stoll(line.substr(space + 1)))};
      flips.emplace_back(at, line.substr(5, space - 5));
    }
    std::vector<double> us, to_event;
    int missed = 0;
    for (std::size_t i = kWarmUp; i < flips.size(); ++i) {
      const auto until = i + 1 < flips.size() ? flips[i + 1].first : std::chrono::steady_clock::time_point::max();
      auto hit = std::find_if(found.begin(), found.end(), [&](const auto& f) {
        return f.first >= flips[i].first && f.first < until && f.second == flips[i].second;
      });
      if (hit == found.end()) {
        ++missed;
        continue;
      }
      us.push_back(std::chrono::duration<double, std::micro>(hit->first - flips[i].first).count());
      if (auto event = std::find_if(raised.begin(), raised.end(), [&](const auto& t) { return t >= flips[i].first; });
          event != raised.end() && *event < hit->first)
        to_event.push_back(std::chrono::duration<double, std::micro>(*event - flips[i].first).count());
    }
    const Figures road = figures_of(std::move(us));
    const Figures bus = figures_of(std::move(to_event));
    fmt::print("x11_field_focus: floor (bare atspi_accessible_get_name): median {:.0f} us, p95 {:.0f} us ({} calls)\n",
               floor.median_us, floor.p95_us, floor.count);
    fmt::print("x11_field_focus: focus change to Found: median {:.0f} us, p95 {:.0f} us ({} flips, {} missed)\n",
               road.median_us, road.p95_us, road.count, missed);
    fmt::print("x11_field_focus:   of which to the desktop's focus event (bus, mirror): median {:.0f} us, p95 {:.0f} us;"
               " the reader then waits its quiet period of 60 ms\n",
               bus.median_us, bus.p95_us);
    if (floor.median_us > 0)
      fmt::print("x11_field_focus: median {:.1f}x the floor, p95 {:.1f}x (goal: within 4x)\n",
                 road.median_us / floor.median_us, road.p95_us / floor.p95_us);
    code = road.count > 0 && floor.count > 0 ? 0 : 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return code;
}
