#include "platform/window/caret_rect.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_windows.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kCaretEditor = 6300;

class CaretRectTest : public ::testing::Test {
 protected:
  os::SimulatedWindows& windows() { return desktop_.windows(); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  // An editor whose text area is a child window at (10, 40) of its client area.
  os::Hwnd editor_ = windows().create_foreign_window({kCaretEditor, 0, "Editor", "notes.txt"});
  os::Hwnd text_ = windows().create_foreign_window({.process_id = kCaretEditor,
                                                    .thread_id = windows().get_window_thread_process_id(editor_).thread_id,
                                                    .class_name = "Edit",
                                                    .title = "",
                                                    .style = 0x50000000,
                                                    .ex_style = 0,
                                                    .rect = {10, 40, 700, 500},
                                                    .parent = editor_});
};

TEST_F(CaretRectTest, TheSystemCaretIsAnsweredInScreenCoordinatesOfItsWindow) {
  windows().set_caret(text_, os::Rect{30, 5, 32, 25});
  const auto origin = windows().client_to_screen(text_, {0, 0});
  ASSERT_TRUE(origin);
  EXPECT_EQ(caret_rect_of_window(windows(), editor_), (core::ScreenRect{origin->x + 30, origin->y + 5, 2, 20}));
}

TEST_F(CaretRectTest, NoWindowNoCaretOrACaretWithoutHeightGiveNone) {
  EXPECT_EQ(caret_rect_of_window(windows(), std::nullopt), std::nullopt);
  EXPECT_EQ(caret_rect_of_window(windows(), editor_), std::nullopt) << "the editor shows no caret";
  windows().set_caret(text_, os::Rect{30, 5, 32, 5});
  EXPECT_EQ(caret_rect_of_window(windows(), editor_), std::nullopt);
  windows().set_caret(text_, os::Rect{30, 5, 30, 25});
  EXPECT_TRUE(caret_rect_of_window(windows(), editor_)) << "the system caret needs no width";
  windows().set_caret(text_, std::nullopt);
  EXPECT_EQ(caret_rect_of_window(windows(), editor_), std::nullopt) << "the caret was destroyed";
  windows().set_caret(text_, os::Rect{30, 5, 32, 25});
  windows().destroy_foreign_window(editor_);
  EXPECT_EQ(caret_rect_of_window(windows(), editor_), std::nullopt) << "the window is gone";
}

}  // namespace
}  // namespace qm::platform
