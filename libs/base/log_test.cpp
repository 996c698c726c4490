#include "base/log.h"

#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

namespace qm::log {
namespace {

// `line` with its "[YYYY-MM-DD][HH:MM:SS]" stamp replaced by "[date][time]".
std::string without_stamp(const std::string& line) {
  constexpr std::string_view shape = "[####-##-##][##:##:##]";
  if (line.size() < shape.size()) return line;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool ok = shape[i] == '#' ? (line[i] >= '0' && line[i] <= '9') : line[i] == shape[i];
    if (!ok) return line;
  }
  return "[date][time]" + line.substr(shape.size());
}

class LogLayoutTest : public ::testing::Test {
 protected:
  LogLayoutTest() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) { add_sink(sink_); }
  ~LogLayoutTest() override { remove_sink(sink_); }

  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) out.push_back(without_stamp(line));
    return out;
  }

  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

TEST_F(LogLayoutTest, LevelInCapitalsStandsBeforeTheTarget) {
  auto& logger = get("quillmere_core::crypto");
  logger.error("e {}", 1);
  logger.warn("w");
  logger.info("i");
  logger.debug("d");
  logger.trace("t");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[date][time][ERROR][quillmere_core::crypto] e 1",
                         "[date][time][WARN][quillmere_core::crypto] w",
                         "[date][time][INFO][quillmere_core::crypto] i",
                         "[date][time][DEBUG][quillmere_core::crypto] d",
                         "[date][time][TRACE][quillmere_core::crypto] t",
                     }));
}

TEST_F(LogLayoutTest, CreatingALoggerKeepsTheLayoutOfAttachedSinks) {
  sink_->set_pattern("%v");  // a layout of the sink's own
  get("quillmere_lib::a_target_made_after_the_sink").info("kept");
  EXPECT_EQ(lines(), std::vector<std::string>{"kept"});
}

TEST_F(LogLayoutTest, OneTextIsWrittenAsItIsAndAnythingElseIsFormatted) {
  auto& logger = get("quillmere_lib::facade");
  const std::string braces = "a {} that is no placeholder";
  logger.warn(braces);
  logger.info("{} {}", "two", 2);
  logger.error(42);
  logger.log(Level::kDebug, "at {}", "a level given");
  EXPECT_TRUE(logger.should_log(Level::kTrace));
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[date][time][WARN][quillmere_lib::facade] a {} that is no placeholder",
                         "[date][time][INFO][quillmere_lib::facade] two 2",
                         "[date][time][ERROR][quillmere_lib::facade] 42",
                         "[date][time][DEBUG][quillmere_lib::facade] at a level given",
                     }));
}

}  // namespace
}  // namespace qm::log
