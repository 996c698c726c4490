#include "app/commands/diagnostics/diagnostics_commands.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/diagnostics/single_line_text.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

TEST(SingleLineText, OneLineOfAtMost200Characters) {
  struct Row {
    std::string in;
    std::string out;
  } rows[] = {
      {"  two\twords \n", "two words"},
      {"a\r\nb\x01" "c\x7f" "d", "a b c d"},
      {"x\u0085y\u009fz", "x y z"},                     // C1 controls
      {"keep \u00e9 and \u2014", "keep \u00e9 and \u2014"},  // U+00E9 starts with C3, U+2014 is no control
      {"a\u3000b", "a b"},                               // Unicode white space splits too
      {std::string(200, 'x'), std::string(200, 'x')},
      {std::string(300, 'x'), std::string(200, 'x') + "\u2026"},
      {std::string(199, 'x') + "\u00e4\u00e4", std::string(199, 'x') + "\u00e4\u2026"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(single_line_text(r.in), r.out) << r.in;
}

TEST(HideQuotedParts, EachQuoteAndItsContentBecomeOneEllipsis) {
  struct Row {
    std::string in;
    std::string out;
  } rows[] = {
      {R"(Cannot read "secret" here)", "Cannot read \u2026 here"},
      {"x is `undefined` and 'y' too", "x is \u2026 and \u2026 too"},
      {"German \u201elieber\u201c and English \u201cquote\u201d", "German \u2026 and English \u2026"},
      {"it's broken", "it\u2026"},  // an apostrophe opens a quote that never closes
      {"no quotes", "no quotes"},
      {R"("" empty)", "\u2026 empty"},
      {"\u201cnever closed", "\u2026"},
  };
  for (const auto& r : rows) EXPECT_EQ(hide_quoted_parts(r.in), r.out) << r.in;
}

TEST(PageErrorLine, KindNameMessageAndPlace) {
  struct Row {
    PageErrorReport report;
    std::string line;
  } rows[] = {
      {{"settings", "error", "TypeError", "x is undefined", "main.tsx:42"},
       "page error (settings, error): TypeError: x is undefined [main.tsx:42]"},
      {{"popup", "Error", "E", "m", std::nullopt}, "page error (popup, error): E: m"},
      {{"popup", "warning", "E", "", ""}, "page error (popup, error): E"},
      {{"queue", "rejection", "   ", "", "pipette \u00b7 a.ts:3"}, "page error (queue, rejection): Error [pipette \u00b7 a.ts:3]"},
      {{"notice", "caught", "Error", "line\nbreak", std::nullopt}, "page error (notice, caught): Error: line break"},
      {{"popup", "note", "Start", "slow", std::nullopt}, "page error (popup, note): Start: slow"},
  };
  for (const auto& r : rows) EXPECT_EQ(page_error_line(r.report), r.line);
}

// Through the real dispatcher, as a page calls it.
class LogPageErrorTest : public ::testing::Test {
 protected:
  LogPageErrorTest() {
    shell_.set_invoke_handler([this](Invoke invoke) {
      return dispatch_command(std::move(invoke), program_command_table(), no_runtime_);
    });
  }

  Answer send(const ordered_json& args, const std::string& window = "settings") {
    auto answer = shell_.invoke(window, "log_page_error", args).wait();
    EXPECT_TRUE(answer);
    return answer.value_or(Answer::failure("no answer"));
  }

  testing::LogCapture log_;
  RuntimeSource no_runtime_ = []() -> runtime::Runtime& { throw std::logic_error("log_page_error runs inline"); };
  HeadlessShell shell_;
};

constexpr const char* kTarget = "quillmere_lib::commands::diagnostics";

TEST_F(LogPageErrorTest, WritesOneWarningLineUnderItsTarget) {
  const Answer answer = send({{"kind", "error"}, {"name", "TypeError"}, {"message", "Cannot read 'x'"}, {"place", "main.tsx:42"}});
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "null");
  const auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].target, kTarget);
  EXPECT_EQ(lines[0].level, spdlog::level::warn);
  EXPECT_EQ(lines[0].message, "page error (settings, error): TypeError: Cannot read \u2026 [main.tsx:42]");
}

TEST_F(LogPageErrorTest, NotesAreInformationAndAMissingPlaceIsLeftOut) {
  EXPECT_TRUE(send({{"kind", "note"}, {"name", "Boot"}, {"message", "ready"}}, "popup").ok);
  EXPECT_TRUE(log_.has(spdlog::level::info, "page error (popup, note): Boot: ready"));
}

TEST_F(LogPageErrorTest, AMissingOrMistypedArgumentIsTheDispatchersArgumentError) {
  const Answer missing = send({{"kind", "error"}, {"name", "E"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("invalid args `message` for command `log_page_error`"), std::string::npos) << missing.text;
  const Answer mistyped = send({{"kind", "error"}, {"name", "E"}, {"message", "m"}, {"place", 5}});
  EXPECT_FALSE(mistyped.ok);
  EXPECT_NE(mistyped.text.find("invalid args `place`"), std::string::npos) << mistyped.text;
  EXPECT_TRUE(log_.lines().empty());
}

}  // namespace
}  // namespace qm::app
