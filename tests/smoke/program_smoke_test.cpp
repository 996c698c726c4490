// The program as a person meets it on a screen: started like scripts/run starts it, under a
// virtual display of its own, over a temporary data folder. What its windows show is read from
// the display; with QM_SMOKE_SHOTS naming a folder, each shot is kept there as a PNG.

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "core/pictures/encode_png.h"
#include "testing/temp_env.h"
#include "tests/support/pointer_clicks.h"
#include "tests/support/program_process.h"
#include "tests/support/window_shot.h"
#include "tests/support/xvfb_display.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::file_text;
using testing::ProgramStart;
using testing::WindowShot;

// The largest window once it shows more than one colour; the last shot taken when `limit` passes
// first (or none).
std::optional<WindowShot> wait_for_a_drawn_window(std::string_view title, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::optional<WindowShot> last;
  while (std::chrono::steady_clock::now() < until) {
    last = testing::shoot_largest_window();
    if (last && last->title == title && !last->one_colour()) return last;
    std::this_thread::sleep_for(200ms);
  }
  return last;
}

void keep_shot(const WindowShot& shot, std::string_view name) {
  const char* folder = std::getenv("QM_SMOKE_SHOTS");
  if (folder == nullptr || *folder == '\0') return;
  auto png = encode_png(static_cast<std::uint32_t>(shot.width), static_cast<std::uint32_t>(shot.height), shot.rgba);
  if (!png) return;
  std::ofstream(fs::path(folder) / (std::string(name) + ".png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
}

class ProgramSmoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = testing::XvfbDisplay::start(); }
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    ASSERT_NE(display_, nullptr) << "no virtual display could be started";
    auto found = testing::quillmere_program();
    if (!found) GTEST_SKIP() << "the program is not built beside the tests";
    program_ = *found;
  }
  fs::path log() const { return env_.data_dir() / "logs" / "quillmere.log"; }
  fs::path err() const { return env_.local_app_data().parent_path() / "stderr.txt"; }
  pid_t spawn() {
    // The toolkit keeps caches and settings in the user's folders; these starts keep theirs apart.
    const fs::path home = env_.local_app_data().parent_path();
    return testing::spawn_program(
        program_, ProgramStart{.arguments = {},
                               .display = true,
                               .standard_output = {},
                               .standard_error = err(),
                               .environment = {"XDG_CACHE_HOME=" + (home / "cache").string(),
                                               "XDG_CONFIG_HOME=" + (home / "config").string(),
                                               // The toolkit's threads crash the leak checker's
                                               // tracer at exit (the windowed program test's finding).
                                               "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"}});
  }

  static inline std::unique_ptr<testing::XvfbDisplay> display_;
  testing::TempEnv env_;
  fs::path program_;
};

// The first start once showed a black window: the build had embedded no pages.
TEST_F(ProgramSmoke, AFirstStartShowsTheMainWindowWithAPageThatDrawsSomething) {
  const pid_t pid = spawn();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(testing::wait_for_file_text(log(), "][quillmere_lib::startup] ready", 90s)) << file_text(log());
  const std::optional<WindowShot> shot = wait_for_a_drawn_window("Quillmere", 60s);
  ASSERT_TRUE(shot) << "no window is shown";
  keep_shot(*shot, "first_start");
  EXPECT_EQ(std::pair(shot->width, shot->height), std::pair(1240, 720));
  EXPECT_FALSE(shot->one_colour()) << "the main window shows one colour";
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(testing::wait_for_exit(pid, 30s), 0);
  EXPECT_NE(file_text(log()).find("exited with code 0"), std::string::npos) << file_text(log());
}

// A start that failed with a display showed its error box only on the simulated desktop.
TEST_F(ProgramSmoke, AFailedStartShowsItsErrorBoxOnTheScreenAndAQuitSignalClosesIt) {
  fs::create_directories(env_.data_dir());
  const pid_t first = spawn();  // makes the key, so that a damaged database is not set aside
  ASSERT_GT(first, 0);
  ASSERT_TRUE(testing::wait_for_file_text(log(), "][quillmere_lib::startup] ready", 90s)) << file_text(log());
  ASSERT_EQ(::kill(first, SIGTERM), 0);
  ASSERT_EQ(testing::wait_for_exit(first, 30s), 0);
  std::ofstream(env_.data_dir() / "quillmere.db", std::ios::binary | std::ios::trunc) << std::string(8192, 'x');

  const pid_t failing = spawn();
  ASSERT_GT(failing, 0);
  const std::optional<WindowShot> shot = wait_for_a_drawn_window("Quillmere cannot start", 60s);
  ASSERT_TRUE(shot && shot->title == "Quillmere cannot start") << "no error box is shown";
  keep_shot(*shot, "failed_start");
  EXPECT_FALSE(shot->one_colour());
  EXPECT_NE(file_text(err()).find("quillmere: Quillmere could not start: "), std::string::npos) << file_text(err());
  // Nobody answers: a quit signal closes the box as No, and the failed start ends with code 1.
  ASSERT_EQ(::kill(failing, SIGTERM), 0);
  EXPECT_EQ(testing::wait_for_exit(failing, 30s), 1);
  EXPECT_TRUE(fs::exists(env_.data_dir() / "quillmere.db"));
}

// A helper program's standard output once it ended ("" when it did not end in time).
std::string run_and_read(const fs::path& program, std::vector<std::string> arguments, const fs::path& out) {
  const pid_t pid = testing::spawn_program(program, ProgramStart{.arguments = std::move(arguments),
                                                                 .display = true,
                                                                 .standard_output = out,
                                                                 .standard_error = {},
                                                                 .environment = {}});
  if (pid <= 0 || testing::wait_for_exit(pid, 20s) != 0) return {};
  return file_text(out);
}

// The tray host of the test's display: Debian's trayer as a dock at the bottom right.
pid_t start_tray_host() {
  return testing::spawn_program("/usr/bin/trayer",
                                ProgramStart{.arguments = {"--edge", "bottom", "--align", "right", "--widthtype",
                                                           "pixel", "--width", "48", "--heighttype", "pixel",
                                                           "--height", "24", "--SetDockType", "true"},
                                             .display = true,
                                             .standard_output = {},
                                             .standard_error = {},
                                             .environment = {}});
}

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class TraySmoke : public ProgramSmoke {
 protected:
  void SetUp() override {
    ProgramSmoke::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists("/usr/bin/trayer") || !fs::exists("/usr/bin/xdotool"))
      GTEST_SKIP() << "trayer and xdotool are not installed (scripts/setup installs them)";
  }
  void TearDown() override {
    if (host_ > 0) {
      ::kill(host_, SIGTERM);
      testing::wait_for_exit(host_, 10s);
    }
  }
  // The popup's window (400 x 530) is on screen.
  bool popup_visible() {
    const std::string found = run_and_read("/usr/bin/xdotool",
                                           {"search", "--onlyvisible", "--name", "^Quillmere$", "getwindowgeometry", "%@"},
                                           env_.local_app_data().parent_path() / "windows.txt");
    return found.find("Geometry: 400x530") != std::string::npos;
  }
  // The tray menu's window on screen: the largest the toolkit names "quillmere" (it names its
  // unnamed windows after the program; xdotool matches names without regard to case, so the
  // names are read back): its position and size.
  std::optional<std::array<int, 4>> menu_box() {
    const std::string found =
        run_and_read("/usr/bin/xdotool",
                     {"search", "--onlyvisible", "--name", "^quillmere$", "getwindowname", "%@", "getwindowgeometry", "%@"},
                     env_.local_app_data().parent_path() / "menus.txt");
    const std::size_t blocks = found.find("Window ");
    if (blocks == std::string::npos) return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t at = 0; at < blocks;) {
      const std::size_t end = found.find('\n', at);
      names.push_back(found.substr(at, end - at));
      at = end + 1;
    }
    std::optional<std::array<int, 4>> menu;
    std::size_t index = 0;
    for (std::size_t at = found.find("Position: ", blocks); at != std::string::npos;
         at = found.find("Position: ", at + 1), ++index) {
      std::array<int, 4> box{};
      const std::size_t geometry = found.find("Geometry: ", at);
      if (geometry == std::string::npos) break;
      if (std::sscanf(found.c_str() + at, "Position: %d,%d", &box[0], &box[1]) != 2 ||
          std::sscanf(found.c_str() + geometry, "Geometry: %dx%d", &box[2], &box[3]) != 2)
        continue;
      if (index < names.size() && names[index] == "quillmere" && box[2] > 48 && box[3] > 48 &&
          (!menu || box[2] * box[3] > (*menu)[2] * (*menu)[3]))
        menu = box;
    }
    return menu;
  }
  bool menu_visible() { return menu_box().has_value(); }
  static bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (condition()) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  bool wait_for_popup(bool visible, std::chrono::milliseconds limit) {
    return wait_until([&] { return popup_visible() == visible; }, limit);
  }
  bool wait_for_menu(bool visible, std::chrono::milliseconds limit) {
    return wait_until([&] { return menu_visible() == visible; }, limit);
  }
  // The centre of the icon's window in the tray (the program's small window), if it is there.
  std::optional<std::pair<int, int>> icon_centre() {
    const std::string found = run_and_read("/usr/bin/xdotool",
                                           {"search", "--onlyvisible", "--name", "^Quillmere$", "getwindowgeometry", "%@"},
                                           env_.local_app_data().parent_path() / "windows.txt");
    for (std::size_t at = found.find("Position: "); at != std::string::npos; at = found.find("Position: ", at + 1)) {
      int x = 0, y = 0, w = 0, h = 0;
      const std::size_t geometry = found.find("Geometry: ", at);
      if (geometry == std::string::npos) break;
      if (std::sscanf(found.c_str() + at, "Position: %d,%d", &x, &y) != 2 ||
          std::sscanf(found.c_str() + geometry, "Geometry: %dx%d", &w, &h) != 2)
        continue;
      if (w <= 48 && h <= 48) return std::pair(x + w / 2, y + h / 2);
    }
    return std::nullopt;
  }
  // `count` clicks of `button` on the icon, sent at once: two are a double click however the
  // machine is loaded.
  void click(unsigned int button, int count = 1) {
    const auto centre = icon_centre();
    ASSERT_TRUE(centre) << "the icon has no window in the tray";
    ASSERT_TRUE(testing::click_at(centre->first, centre->second, button, count)) << "the display takes no clicks";
  }

  pid_t host_ = -1;
};

// The icon sits in the tray of the display; a double click opens the popup beside it once (not
// open and closed again), a right click opens the menu without touching the popup, and the menu's
// first entry toggles the popup; when the tray host ends and another starts, the icon comes back
// into it.
TEST_F(TraySmoke, TheIconEmbedsOpensThePopupOnceForADoubleClickAndComesBackWithANewHost) {
  host_ = start_tray_host();
  ASSERT_GT(host_, 0);
  const pid_t pid = spawn();
  ASSERT_GT(pid, 0);
  constexpr std::string_view kShown = "[quillmere_lib::tray] the tray icon is in the notification area";
  ASSERT_TRUE(testing::wait_for_file_text(log(), kShown, 90s)) << file_text(log());
  EXPECT_EQ(file_text(log()).find("no notification area"), std::string::npos) << "a running host is a tray";
  ASSERT_TRUE(wait_for_popup(false, 10s));

  click(1, 2);
  EXPECT_TRUE(wait_for_popup(true, 30s)) << "a double click on the icon opens the popup";
  click(3);
  ASSERT_TRUE(wait_for_menu(true, 30s)) << "a right click opens the menu";
  // "Open popup", the menu's first entry, toggles the popup: it closes only when the double click
  // opened it once and the right click toggled nothing (an extra toggle would have it open now).
  // The toolkit's menu takes no click in the first half second after it opened (so that the
  // opening click cannot choose): the click comes again until the menu has closed.
  bool closed = false;
  for (int attempt = 0; attempt < 10 && !closed; ++attempt) {
    const auto menu = menu_box();
    if (!menu) break;
    ASSERT_TRUE(testing::click_at((*menu)[0] + (*menu)[2] / 2, (*menu)[1] + 16, 1));
    closed = wait_for_menu(false, 3s);
  }
  EXPECT_TRUE(closed || wait_for_menu(false, 30s)) << "choosing the menu's first entry closes it";
  EXPECT_TRUE(wait_for_popup(false, 30s)) << "the double click toggled the popup once, the right click not at all";

  ::kill(host_, SIGTERM);
  ASSERT_TRUE(testing::wait_for_exit(host_, 10s));
  host_ = -1;
  EXPECT_TRUE(testing::wait_for_file_text(log(), "[quillmere_lib::tray] no notification area", 20s)) << file_text(log());
  host_ = start_tray_host();
  ASSERT_GT(host_, 0);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (count_of(file_text(log()), kShown) < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(200ms);
  EXPECT_EQ(count_of(file_text(log()), kShown), 2u) << file_text(log());

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(testing::wait_for_exit(pid, 30s), 0);
}

// A program started with the session before the taskbar (here: before any tray host) runs on,
// says so once, and its icon comes into the tray that starts later, where a click opens the popup.
TEST_F(TraySmoke, AStartBeforeAnyTrayHostRunsOnAndTheIconComesInWithTheHost) {
  const pid_t pid = spawn();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(testing::wait_for_file_text(log(), "][quillmere_lib::startup] ready", 90s)) << file_text(log());
  EXPECT_TRUE(testing::wait_for_file_text(log(), "[quillmere_lib::tray] no notification area", 20s)) << file_text(log());
  host_ = start_tray_host();
  ASSERT_GT(host_, 0);
  ASSERT_TRUE(testing::wait_for_file_text(log(), "[quillmere_lib::tray] the tray icon is in the notification area", 30s))
      << file_text(log());
  EXPECT_EQ(count_of(file_text(log()), "no notification area"), 1u) << "said once a run";
  ASSERT_TRUE(wait_for_popup(false, 10s));
  click(1);
  EXPECT_TRUE(wait_for_popup(true, 30s)) << "a click on the icon that came in later opens the popup";
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(testing::wait_for_exit(pid, 30s), 0);
}

}  // namespace
}  // namespace qm
