#include "app/startup/program_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include "base/log.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

std::string log_file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProgramLogTest, LinesInTheHouseLayoutFromInformationUp) {
  testing::TempDir dir;
  auto sink = make_log_file_sink(dir.path() / "logs");
  sink->set_formatter(log::line_formatter());
  spdlog::logger logger("quillmere_lib::startup", sink);
  logger.set_level(spdlog::level::trace);
  logger.debug("not written");
  logger.info("first run, default settings in En");
  logger.warn("careful");
  const std::string text = log_file_text(dir.path() / "logs" / "quillmere.log");
  EXPECT_EQ(text.find("not written"), std::string::npos);
  EXPECT_NE(text.find("][INFO][quillmere_lib::startup] first run, default settings in En\n"), std::string::npos);
  EXPECT_NE(text.find("][WARN][quillmere_lib::startup] careful\n"), std::string::npos);
}

TEST(ProgramLogTest, FileOverTheCapStartsAnewAndKeepsTheNewestLine) {
  testing::TempDir dir;
  auto sink = make_log_file_sink(dir.path(), 200);
  sink->set_formatter(log::line_formatter());
  spdlog::logger logger("t", sink);
  for (int i = 0; i < 20; ++i) logger.info("line number {}", i);
  const std::string text = log_file_text(dir.path() / "quillmere.log");
  EXPECT_LE(text.size(), 200u);
  EXPECT_NE(text.find("line number 19\n"), std::string::npos);
  EXPECT_EQ(text.find("line number 0\n"), std::string::npos);
}

}  // namespace
}  // namespace qm::app
