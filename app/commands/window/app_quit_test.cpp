#include "app/commands/window/window_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/shell/headless_shell.h"
#include "app/state/exit_fallback.h"

namespace qm::app {
namespace {

TEST(AppQuitTest, AsksTheShellToEndWithCodeZeroAndAnswersNull) {
  HeadlessShell shell;
  shell.set_invoke_handler(invoke_handler);
  shell.open_window("settings");
  auto answer = shell.invoke("settings", "app_quit", nlohmann::ordered_json::object()).wait();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, Answer::success("null"));
  EXPECT_EQ(shell.exit_code(), 0);
}

// A quit the event loop cannot take still runs the exit path instead of leaving it undone.
class RefusingShell final : public Shell {
 public:
  std::expected<void, std::string> emit(const EventTarget&, std::string_view, const json::Json&) override { return {}; }
  std::expected<void, std::string> request_exit(int) override { return std::unexpected("the event loop has ended"); }
  std::expected<void, std::string> post(std::function<void()>) override { return std::unexpected("the event loop has ended"); }
};

TEST(AppQuitTest, QuitThatCannotBeDeliveredStillTakesTheExitPath) {
  RefusingShell shell;
  int ran = 0;
  shell.state().manage(std::make_shared<ExitFallback>(ExitFallback{[&] { ++ran; }}));
  std::optional<Answer> answered;
  Invoke invoke{&shell, "settings", "app_quit", {}, Resolver([&](Answer a) { answered = std::move(a); })};
  EXPECT_TRUE(invoke_handler(std::move(invoke)));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(answered, Answer::success("null"));
}

}  // namespace
}  // namespace qm::app
