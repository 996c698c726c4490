// The program itself started with a display: its window shell comes from the module beside it,
// whose symbols the program must all provide.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/configuration/window_definition.h"
#include "tests/support/xvfb_display.h"
#include "testing/temp_env.h"
#include "tests/support/program_process.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The pages are drawn without the GPU, so the program's own process opens neither GL nor EGL and
// maps no GL driver (under Xvfb Mesa's software one, with LLVM: about 20 MiB PSS); every page's
// load is in the log.
TEST(WindowedProgram, LoadsTheWindowShellModuleAndMakesItsWindowsWithoutAGlDriver) {
  auto program = testing::quillmere_program();
  if (!program) GTEST_SKIP() << "the program is not built beside the tests";
  testing::TempEnv env;
  auto display = testing::XvfbDisplay::start();
  ASSERT_NE(display, nullptr) << "no virtual display could be started";
  const fs::path log = env.data_dir() / "logs" / "quillmere.log";
  const fs::path output = env.local_app_data().parent_path() / "output.txt";
  const pid_t pid = testing::spawn_program(*program, testing::ProgramStart{.arguments = {},
                                                                          .display = true,
                                                                          .standard_output = output,
                                                                          .standard_error = output,
                                                                          // The toolkit's threads crash the
                                                                          // leak checker's tracer at exit.
                                                                          .environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"}});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(testing::wait_for_file_text(log, "][INFO][quillmere_lib::startup] ready", 60s)) << testing::file_text(log);
  const std::string text = testing::file_text(log);
  EXPECT_EQ(text.find("the window shell could not"), std::string::npos) << text;
  EXPECT_EQ(text.find("no display"), std::string::npos) << text;
  for (std::string_view window : kWindowLabels)
    ASSERT_TRUE(testing::wait_for_file_text(log, fmt::format("the {} window's page is loaded", window), 120s))
        << window << "\n" << testing::file_text(log);
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  bool module = false, toolkit = false;
  std::set<std::string> gl;
  for (std::string line; std::getline(maps, line);) {
    module = module || line.find("/quillmere-window-shell.so") != std::string::npos;
    toolkit = toolkit || line.find("/libwebkit2gtk-") != std::string::npos;
    for (const char* driver : {"/libLLVM", "/dri/", "/libEGL_mesa", "/libGLX_mesa", "/libgallium"})
      if (line.find(driver) != std::string::npos) gl.insert(line.substr(line.find('/')));
  }
  EXPECT_TRUE(module);
  EXPECT_TRUE(toolkit);
  EXPECT_TRUE(gl.empty()) << fmt::format("{}", fmt::join(gl, "\n"));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(testing::wait_for_exit(pid, 30s), 0) << testing::file_text(log) << testing::file_text(output);
}

// Without a compositing manager (a bare Xvfb) a window cannot be mapped unseen: the cloak is
// refused and the main window shows ahead of its page instead of waiting for it unseen.
TEST(WindowedProgram, WithoutACompositorTheMainWindowShowsAheadOfItsPage) {
  auto program = testing::quillmere_program();
  if (!program) GTEST_SKIP() << "the program is not built beside the tests";
  testing::TempEnv env;
  auto display = testing::XvfbDisplay::start();
  ASSERT_NE(display, nullptr) << "no virtual display could be started";
  const fs::path log = env.data_dir() / "logs" / "quillmere.log";
  const fs::path output = env.local_app_data().parent_path() / "output.txt";
  const pid_t pid = testing::spawn_program(*program, testing::ProgramStart{.arguments = {"--settings"},
                                                                          .display = true,
                                                                          .standard_output = output,
                                                                          .standard_error = output,
                                                                          .environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"}});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(testing::wait_for_file_text(log, "the settings window's page is loaded", 60s)) << testing::file_text(log);
  const std::string text = testing::file_text(log);
  EXPECT_NE(text.find("no compositing manager: windows are shown without a cloak"), std::string::npos) << text;
  EXPECT_EQ(text.find("main window on screen after"), std::string::npos) << "no reveal is awaited: " << text;
  // Said once at the start, not again as a warning at every showing.
  EXPECT_EQ(text.find("[WARN][quillmere_lib::main_reveal]"), std::string::npos) << text;
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(testing::wait_for_exit(pid, 30s), 0) << testing::file_text(log) << testing::file_text(output);
}

}  // namespace
}  // namespace qm::app
