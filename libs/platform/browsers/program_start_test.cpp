#include "platform/browsers/program_start.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"

namespace qm::platform {
namespace {

os::ProgramStart start_program_at(const std::string& image) {
  os::ProgramStart start;
  start.image_path = image;
  return start;
}

TEST(QuoteCommandLineArgument, AsTheSystemSplitsItAgain) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"https://example.com/detail/x", "https://example.com/detail/x"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"C:\\Program Files\\x\\", "\"C:\\Program Files\\x\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\\"quote", "\"back\\\\\\\"quote\""},
      {"no\\space\\", "no\\space\\"},
  };
  for (const auto& [argument, quoted] : rows) EXPECT_EQ(quote_command_line_argument(argument), quoted) << argument;
}

TEST(StartProgramWithArgument, OneArgumentAndNoHandleKept) {
  os::Desktop desktop;
  auto& processes = desktop.processes();
  const std::string chrome = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
  processes.add_launcher([&](std::string_view application) -> std::optional<std::uint32_t> {
    if (application != chrome) return std::nullopt;
    return processes.start_program(start_program_at(chrome));
  });
  ASSERT_TRUE(start_program_with_argument(processes, chrome, "chrome://extensions/?id=x"));
  const auto calls = processes.create_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].application, chrome);
  EXPECT_EQ(calls[0].command_line, "\"" + chrome + "\" chrome://extensions/?id=x");
  EXPECT_EQ(processes.open_handles(), 0u);
  // A program that is not there: the system's text for a missing file.
  auto missing = start_program_with_argument(processes, "C:\\gone\\brave.exe", "x");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("cannot find the file"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace qm::platform
