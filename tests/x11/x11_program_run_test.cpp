// The real program binary on a display of its own with openbox: it binds the popup's chord from
// its data folder's settings at start, opens the popup on that chord over a GTK editor, and Enter
// pastes the newest clip into the editor's text view.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/temp_env.h"
#include "tests/support/program_process.h"
#include "tests/x11/testing/x11_session.h"

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string editor_text(const fs::path& output) {
  const std::string all = file_text(output);
  const std::size_t last = all.rfind("text:");
  if (last == std::string::npos) return "";
  return all.substr(last + 5, all.find('\n', last) - last - 5);
}

bool log_holds(const fs::path& log, std::string_view text) { return file_text(log).find(text) != std::string::npos; }

TEST(X11ProgramRun, TheChordFromTheSettingsOpensThePopupOverTheEditorAndEnterPastesTheNewestClip) {
  auto program = quillmere_program();
  if (!program) GTEST_SKIP() << "the program is not built beside the tests";
  TempEnv env;
  auto session = X11Session::start();
  ASSERT_TRUE(session) << "no display with a window manager could be started";

  // The program's own data folder: the popup on Ctrl+Alt+V, the welcome done.
  fs::create_directories(env.data_dir());
  std::ofstream(env.data_dir() / "settings.json")
      << R"({"schemaVersion": 8, "hotkey": "Ctrl+Alt+V", "welcomeCompleted": true, "autostart": false})";

  const fs::path editor_output = session->folder() / "editor-output";
  const pid_t editor = session->spawn({QM_X11_GTK_COPIER, "edit"}, {}, editor_output);
  ASSERT_GT(editor, 0);
  ASSERT_TRUE(wait_until([&] { return file_text(editor_output).find("focused") != std::string::npos; }));

  const fs::path log = env.data_dir() / "logs" / "quillmere.log";
  const fs::path output = session->folder() / "program-output";
  const pid_t pid = spawn_program(*program, ProgramStart{.arguments = {},
                                                         .display = false,
                                                         .standard_output = output,
                                                         .standard_error = output,
                                                         .environment = {"DISPLAY=" + session->display(),
                                                                         "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"}});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_file_text(log, "][INFO][quillmere_lib::startup] ready", 60s)) << file_text(log);
  EXPECT_TRUE(log_holds(log, "hotkey Ctrl+Alt+V registered")) << file_text(log);

  // A copy in another program is the newest clip.
  std::ofstream(session->folder() / "copy") << "meeting at ten";
  const pid_t xclip =
      session->spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", (session->folder() / "copy").string()});
  ASSERT_TRUE(wait_until([&] { return log_holds(log, "captured Text clip"); }, 30s)) << file_text(log);
  session->end(xclip);

  // The chord over the editor; then Enter, again while the popup stays up (its page may still be
  // loading the list when the first one arrives).
  auto popup_on_screen = [&] {
    auto visible = session->output_of({"xdotool", "search", "--onlyvisible", "--name", "^Quillmere$"});
    return visible && !visible->empty();
  };
  ASSERT_TRUE(session->output_of({"xdotool", "key", "ctrl+alt+v"}));
  ASSERT_TRUE(wait_until(popup_on_screen, 30s)) << "the popup never showed\n" << file_text(log);
  for (int press = 0; press < 10 && popup_on_screen(); ++press) {
    ASSERT_TRUE(session->output_of({"xdotool", "key", "Return"}));
    (void)wait_until([&] { return !popup_on_screen(); }, 3s);
  }
  EXPECT_TRUE(wait_until([&] { return editor_text(editor_output) == "meeting at ten"; }, 30s))
      << editor_text(editor_output) << "\n" << file_text(log);

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(pid, 30s), 0) << file_text(output);
  session->end(editor);
}

}  // namespace
}  // namespace qm::testing
