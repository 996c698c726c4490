#include "app/startup_guard.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/basic_file_sink.h>

#include "core/common/log.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "[2026-12-15][11:29:35][quillmere_lib::startup_guard][ERROR] <message>\n"
std::regex guard_line(const std::string& message) {
  return std::regex("\\[[0-9]{4}-[0-9]{2}-[0-9]{2}\\]\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\]"
                    "\\[quillmere_lib::startup_guard\\]\\[ERROR\\] " +
                    std::regex_replace(message, std::regex(R"([()\[\]{}.*+?^$|\\])"), R"(\$&)") + "\n");
}

TEST(StartupFailureLog, CreatesTheMissingFoldersAndWritesOneLine) {
  testing::TempDir dir;
  const auto data = dir.path() / "local" / "Quillmere";  // neither folder exists yet
  const std::string message = "no usable WebView2 runtime (not installed); Quillmere stopped before changing anything";
  log_startup_failure(data, message);
  const std::string text = read_all(data / "logs" / "quillmere.log");
  EXPECT_TRUE(std::regex_match(text, guard_line(message))) << text;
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
  EXPECT_TRUE(std::regex_match(text.substr(earlier.size()), guard_line("second line")));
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
  std::smatch first;
  ASSERT_TRUE(std::regex_search(text, first, guard_line(message))) << text;
  EXPECT_EQ(first.position(), 0);
  EXPECT_NE(text.find("[quillmere_lib::startup_guard][E] " + message, first.length()), std::string::npos) << text;
}

}  // namespace
}  // namespace qm::app
