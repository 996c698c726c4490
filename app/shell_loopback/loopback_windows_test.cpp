#include "app/shell_loopback/loopback_windows.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/parse.h"

namespace qm::app {
namespace {

// Runs one operation and returns its answer.
Answer run(LoopbackWindows& windows, std::string_view window, ShellOperation op, std::string_view args = "{}") {
  std::optional<Answer> got;
  windows.run(window, op, *json::parse(args), Resolver([&](Answer a) { got = std::move(a); }));
  return got.value_or(Answer::failure("no answer"));
}

TEST(LoopbackWindows, OperationsChangeAndReadTheWindowsRecord) {
  LoopbackWindows windows(kWindowDefinitions);
  struct Step {
    ShellOperation op;
    const char* args;
    Answer want;
  };
  const Step steps[] = {
      {ShellOperation::WindowIsVisible, "{}", Answer::success("false")},
      {ShellOperation::WindowShow, "{}", Answer::success("null")},
      {ShellOperation::WindowIsVisible, "{}", Answer::success("true")},
      {ShellOperation::WindowInnerSize, "{}", Answer::success(R"({"width":1240,"height":720})")},
      {ShellOperation::WindowSetSize, R"({"width":900,"height":540})", Answer::success("null")},
      {ShellOperation::WindowOuterSize, "{}", Answer::success(R"({"width":900,"height":540})")},
      {ShellOperation::WindowSetSize, R"({"width":0,"height":540})",
       Answer::failure("the size needs positive whole numbers `width` and `height`")},
      {ShellOperation::WindowSetPosition, R"({"x":1.5,"y":2})", Answer::failure("the position needs whole numbers `x` and `y`")},
      {ShellOperation::WindowToggleMaximize, "{}", Answer::success("null")},
      {ShellOperation::WindowIsMaximized, "{}", Answer::success("true")},
      {ShellOperation::WindowClose, "{}", Answer::success("null")},
      {ShellOperation::WindowIsVisible, "{}", Answer::success("false")},
      {ShellOperation::AppVersion, "{}", Answer::failure("not a window operation")},
  };
  for (const auto& step : steps) EXPECT_EQ(run(windows, "settings", step.op, step.args), step.want) << step.args;
  EXPECT_EQ(run(windows, "main", ShellOperation::WindowShow), Answer::failure("the window is gone"));
  EXPECT_EQ(run(windows, "popup", ShellOperation::WindowInnerSize), Answer::success(R"({"width":400,"height":530})"));
}

TEST(LoopbackWindows, AWindowFollowsItsDesktopWindow) {
  LoopbackWindows windows(kWindowDefinitions);
  windows.mirror("popup", WindowLook{.shown = true, .x = 1512, .y = 502, .width = 400, .height = 530});
  EXPECT_EQ(run(windows, "popup", ShellOperation::WindowIsVisible), Answer::success("true"));
  EXPECT_EQ(run(windows, "popup", ShellOperation::WindowOuterSize), Answer::success(R"({"width":400,"height":530})"));
  windows.mirror("popup", WindowLook{.shown = false});
  EXPECT_EQ(run(windows, "popup", ShellOperation::WindowIsVisible), Answer::success("false"));
  EXPECT_EQ(run(windows, "popup", ShellOperation::WindowOuterSize), Answer::success(R"({"width":400,"height":530})"))
      << "a look without a size keeps the size";
  windows.mirror("nowhere", WindowLook{.shown = true});  // no such window: nothing
}

}  // namespace
}  // namespace qm::app
