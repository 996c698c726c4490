#include "app/dispatch/library_events.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "app/shell/headless_shell.h"

namespace qm::app {
namespace {

using Delivered = HeadlessShell::Delivered;

TEST(LibraryChanged, TellsEveryWindowClipsFirst) {
  struct Case {
    bool clips, collections;
    std::vector<std::string> events;  // in order, as each window receives them
  };
  const Case cases[] = {
      {true, true, {"clips:changed", "collections:changed"}},
      {true, false, {"clips:changed"}},
      {false, true, {"collections:changed"}},
      {false, false, {}},
  };
  for (const auto& c : cases) {
    HeadlessShell shell;
    shell.open_window("popup");
    shell.open_window("settings");
    emit_library_changed(shell, c.clips, c.collections);
    for (const char* window : {"popup", "settings"}) {
      std::vector<std::string> got;
      for (const auto& d : shell.delivered()) {
        if (d.window != window) continue;
        EXPECT_EQ(d.payload, "null");
        got.push_back(d.event);
      }
      EXPECT_EQ(got, c.events) << window << " clips=" << c.clips << " collections=" << c.collections;
    }
  }
}

TEST(LibraryChanged, FormsFirstThenClipsWhenAsked) {
  for (bool clips : {false, true}) {
    HeadlessShell shell;
    shell.open_window("popup");
    shell.open_window("settings");
    emit_forms_changed(shell, clips);
    std::vector<Delivered> expected;
    for (const char* window : {"popup", "settings"}) {
      expected.push_back({window, "forms:changed", "null"});
      if (clips) expected.push_back({window, "clips:changed", "null"});
    }
    auto got = shell.delivered();
    std::stable_sort(got.begin(), got.end(), [](const Delivered& a, const Delivered& b) { return a.window < b.window; });
    EXPECT_EQ(got, expected) << "clips=" << clips;
  }
  HeadlessShell closed;
  closed.open_window("popup");
  closed.close_event_channel();
  emit_forms_changed(closed, true);
  EXPECT_TRUE(closed.delivered().empty());
}

TEST(LibraryChanged, NoWindowOrClosedChannelIsSilent) {
  HeadlessShell none;
  emit_library_changed(none, true, true);
  EXPECT_TRUE(none.delivered().empty());

  HeadlessShell closed;
  closed.open_window("popup");
  closed.close_event_channel();
  emit_library_changed(closed, true, true);
  EXPECT_TRUE(closed.delivered().empty());
}

}  // namespace
}  // namespace qm::app
