#include "app/startup/startup_guard.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/basic_file_sink.h>

#include "base/log.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// True when `text` is exactly "[2026-12-15][11:29:35][quillmere_lib::startup_guard][ERROR] <message>\n",
// with any date and time of that shape.
bool is_guard_line(std::string_view text, std::string_view message) {
  constexpr std::string_view shape = "[####-##-##][##:##:##]";
  if (text.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool ok = shape[i] == '#' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
    if (!ok) return false;
  }
  return text.substr(shape.size()) == "[quillmere_lib::startup_guard][ERROR] " + std::string(message) + "\n";
}

TEST(StartupFailureLog, CreatesTheMissingFoldersAndWritesOneLine) {
  testing::TempDir dir;
  const auto data = dir.path() / "local" / "Quillmere";  // neither folder exists yet
  const std::string message = "no usable WebView2 runtime (not installed); Quillmere stopped before changing anything";
  log_startup_failure(data, message);
  const std::string text = read_all(data / "logs" / "quillmere.log");
  EXPECT_TRUE(is_guard_line(text, message)) << text;
}

TEST(StartupFailureLog, WithoutAFolderWritesToTheProgramsDataFolder) {
  testing::TempEnv env;
  log_startup_failure("webview missing");
  EXPECT_TRUE(is_guard_line(read_all(env.data_dir() / "logs" / "quillmere.log"), "webview missing"));
}

TEST(StartupFailureLog, AppendsToAFileOverTheRotationLimit) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "logs");
  const auto file = dir.path() / "logs" / "quillmere.log";
  const std::string earlier(50'000, 'x');
  std::ofstream(file, std::ios::binary) << earlier;
  log_startup_failure(dir.path(), "second line");
  const std::string text = read_all(file);
  ASSERT_GT(text.size(), earlier.size());
  EXPECT_EQ(text.substr(0, earlier.size()), earlier);
  EXPECT_TRUE(is_guard_line(std::string_view(text).substr(earlier.size()), "second line"));
}

TEST(StartupFailureLog, UnusableFolderWritesNothingAndDoesNotFail) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "blocked") << "a file where the data folder should be";
  log_startup_failure(dir.path() / "blocked", "lost");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "blocked" / "logs"));
}

TEST(StartupGuardDeathTest, SecondInstanceEndsWithCodeZeroAndTwoLines) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
  testing::TempDir dir;
  const auto file = dir.path() / "logs" / "quillmere.log";
  EXPECT_EXIT(
      {
        // The log facility writes the same file by then.
        std::filesystem::create_directories(dir.path() / "logs");
        log::add_sink(std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string()));
        report_startup_failure(dir.path());
      },
      ::testing::ExitedWithCode(0), "");
  const std::string text = read_all(file);
  const std::string message(kSecondInstanceMessage);
  const auto first_end = text.find('\n') + 1;
  ASSERT_GT(first_end, 0u) << text;
  EXPECT_TRUE(is_guard_line(std::string_view(text).substr(0, first_end), message)) << text;
  // Then the same message from the log facility, in its own line layout.
  EXPECT_NE(text.find("[ERROR][quillmere_lib::startup_guard] " + message, first_end), std::string::npos) << text;
}

}  // namespace
}  // namespace qm::app
