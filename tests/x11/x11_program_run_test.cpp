// The real program binary, started as scripts/run starts it (the built program with no switch, on
// the display DISPLAY names), on a display of its own with openbox: it binds the popup's chord
// from its data folder's settings, a copy in xclip is a clip, the chord opens the popup over a
// GTK editor that keeps the focus, the keys typed meanwhile reach the popup and not the editor,
// the popup's edit card takes the keyboard from the window manager, and the edited clip is pasted
// into the editor's text view.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/temp_env.h"
#include "tests/support/program_process.h"
#include "tests/x11/testing/scripted_owner.h"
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

// Whether the editor's text view has the focus: its last "focused" or "unfocused" line.
bool editor_focused(const fs::path& output) {
  std::istringstream lines(file_text(output));
  bool focused = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "focused") focused = true;
    if (line == "unfocused") focused = false;
  }
  return focused;
}

bool log_holds(const fs::path& log, std::string_view text) { return file_text(log).find(text) != std::string::npos; }

TEST(X11ProgramRun, TheChordFromTheSettingsOpensThePopupOverTheEditorAndItsEditedClipIsPastedThere) {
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
  ASSERT_TRUE(wait_until([&] { return editor_focused(editor_output); }));
  auto editor_window = session->output_of({"xdotool", "search", "--name", "^x11 test editor$"});
  ASSERT_TRUE(editor_window && !editor_window->empty());
  auto active_window = [&] { return session->output_of({"xdotool", "getactivewindow"}).value_or(""); };
  auto focus_window = [&] { return session->output_of({"xdotool", "getwindowfocus"}).value_or(""); };
  ASSERT_TRUE(wait_until([&] { return active_window() == *editor_window; }));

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

  // The chord over the editor: the popup shows, and the editor keeps the focus.
  auto popup_window = [&] {
    return session->output_of({"xdotool", "search", "--onlyvisible", "--name", "^Quillmere$"}).value_or("");
  };
  ASSERT_TRUE(session->output_of({"xdotool", "key", "ctrl+alt+v"}));
  ASSERT_TRUE(wait_until([&] { return !popup_window().empty(); }, 30s)) << "the popup never showed\n" << file_text(log);
  // (While the popup holds the keyboard, the toolkit tells the text view it lost the focus for
  // the grab; the X focus stays where it was.)
  EXPECT_EQ(active_window(), *editor_window);
  EXPECT_EQ(focus_window(), *editor_window);

  // Keys typed now are the popup's: its search (the clip matches it), then F2 for the edit card,
  // again until the card holds the keyboard (the page may still be loading its list when the
  // first one arrives). None of them reaches the editor.
  ASSERT_TRUE(session->output_of({"xdotool", "type", "ten"}));
  const std::string popup = popup_window();
  for (int press = 0; press < 20 && active_window() != popup; ++press) {
    ASSERT_TRUE(session->output_of({"xdotool", "key", "F2"}));
    (void)wait_until([&] { return active_window() == popup; }, 2s);
  }
  ASSERT_EQ(active_window(), popup) << "the edit card never took the keyboard\n" << file_text(log);
  EXPECT_EQ(editor_text(editor_output), "") << "keys meant for the popup reached the editor";

  // The card has the keyboard: the keys typed go into the clip's text, and Ctrl+Enter saves it and
  // pastes it into the editor, which has the focus again.
  ASSERT_TRUE(session->output_of({"xdotool", "key", "ctrl+End"}));
  ASSERT_TRUE(session->output_of({"xdotool", "type", " sharp"}));
  ASSERT_TRUE(session->output_of({"xdotool", "key", "ctrl+Return"}));
  EXPECT_TRUE(wait_until([&] { return editor_text(editor_output) == "meeting at ten sharp"; }, 30s))
      << editor_text(editor_output) << "\n" << file_text(log);
  EXPECT_TRUE(wait_until([&] { return popup_window().empty(); })) << "the popup stayed";
  EXPECT_EQ(active_window(), *editor_window);
  EXPECT_TRUE(wait_until([&] { return editor_focused(editor_output); })) << "the text view never had the focus back";

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(pid, 30s), 0) << file_text(output);
  session->end(editor);
}

// A file list of 200,000 entries from another program once kept the program busy for minutes:
// later copies were lost and SIGTERM did not end it. It takes its bound, the next copy is a
// clip, and SIGTERM ends the program within 2 s.
TEST(X11ProgramRun, AfterALongFileListTheNextCopyIsAClipAndSigtermEndsTheProgramAtOnce) {
  auto program = quillmere_program();
  if (!program) GTEST_SKIP() << "the program is not built beside the tests";
  TempEnv env;
  auto session = X11Session::start(false);
  ASSERT_TRUE(session) << "no display could be started";
  fs::create_directories(env.data_dir());
  std::ofstream(env.data_dir() / "settings.json") << R"({"schemaVersion": 8, "welcomeCompleted": true, "autostart": false})";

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

  std::string list;
  for (int i = 0; i < 200'000; ++i) list += "file:///t/" + std::to_string(i) + "\r\n";
  auto files = ScriptedOwner::start(session->display(),
                                    {{.target = "text/uri-list", .answer = Answer::kServe, .bytes = to_bytes(list)}});
  ASSERT_TRUE(files);
  ASSERT_TRUE(wait_until([&] { return log_holds(log, "captured Files clip"); }, 60s)) << file_text(log);
  EXPECT_TRUE(log_holds(log, "the clipboard's file list holds 200000 entries; the first 100000 are taken"));

  std::ofstream(session->folder() / "copy") << "after the long list";
  const pid_t xclip =
      session->spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", (session->folder() / "copy").string()});
  ASSERT_TRUE(wait_until([&] { return log_holds(log, "captured Text clip"); }, 30s)) << file_text(log);
  session->end(xclip);

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(pid, 2s), 0) << file_text(output);
}

}  // namespace
}  // namespace qm::testing
