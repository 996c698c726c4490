#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "os/x11/x11_driver.h"
#include "platform/field_reader/field_reader.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/message_thread/message_thread.h"
#include "platform/window/caret_rect.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"
#include "tests/x11/testing/x11_session.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A display and a session bus of the test's own, with the accessibility bus on it (its launcher
// started by the test, the registry by that bus), the X11 driver with its accessibility half over
// one desktop, and the field reader over that desktop.
class X11AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = testing::X11Session::start();
    ASSERT_TRUE(session_) << "no display with a window manager could be started";
    const auto bus_output = session_->folder() / "session-bus";
    ASSERT_GT(session_->spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, bus_output), 0);
    std::string address;
    ASSERT_TRUE(wait_until([&] {
      address = read_all(bus_output);
      return address.find('\n') != std::string::npos;
    }));
    address.resize(address.find('\n'));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // The display keeps GTK programs off the accessibility bus; these tests' programs are on it.
    ::unsetenv("NO_AT_BRIDGE");
    launcher_ = session_->spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    ASSERT_GT(launcher_, 0);
    // Asked of the bus itself, which starts nothing: a call to the launcher's name before it owns
    // it would have the session bus start a second launcher, with a bus of its own that the
    // program or the driver might join instead of this one.
    ASSERT_TRUE(wait_until([&] {
      auto owner = session_->output_of({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                        "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                        "string:org.a11y.Bus"},
                                       2s);
      return owner && owner->find("uint32 " + std::to_string(launcher_)) != std::string::npos;
    }));
    ASSERT_TRUE(wait_until([&] {
      auto reply = session_->output_of(
          {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
          2s);
      return reply && reply->find("unix:") != std::string::npos;
    }));
    if (!follow_late_) follow();
  }
  // The X11 driver with its accessibility half, and the field reader.
  void follow() {
    auto driver = os::X11Driver::start(desktop_, {.display_name = session_->display(), .request_timeout = 300ms, .on_owner_notice = {}, .accessibility = true});
    ASSERT_TRUE(driver) << driver.error();
    driver_ = std::move(*driver);
    ASSERT_TRUE(driver_->follows_fields());

    platform::FieldReaderHooks hooks;
    hooks.apps = std::make_shared<platform::ForegroundApps>(desktop_.processes(), desktop_.windows());
    hooks.accept_app = [](const std::string&, ControlKind) { return true; };
    hooks.accept_field = [](const FocusedField&) { return true; };
    hooks.deliver = [this](platform::FieldWatchEvent event) {
      std::lock_guard lock(mutex_);
      if (auto* found = std::get_if<platform::FieldWatchEvent::Found>(&event.what))
        answer_ = std::move(found->field);
      else if (std::holds_alternative<platform::FieldWatchEvent::NoField>(event.what))
        answer_ = std::unique_ptr<FocusedField>();
      answered_.notify_all();
    };
    hooks.generation = generation_;
    const platform::AutomationSystem system{desktop_.automation(), desktop_.com(),     desktop_.windows(),
                                            desktop_.processes(),  desktop_.threads(), desktop_.clock()};
    auto reader = platform::start_field_reader(system, std::move(hooks));
    ASSERT_TRUE(reader);
    reader_.emplace(std::move(*reader));
  }
  void TearDown() override {
    reader_.reset();
    driver_.reset();
    session_.reset();  // ends the program, the bus launcher (and with it its bus) and the session bus
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("NO_AT_BRIDGE", "1", 1);
  }

  os::Hwnd window_titled(const std::string& title) {
    os::Hwnd found = 0;
    wait_until([&] {
      for (os::Hwnd w : desktop_.windows().enum_windows())
        if (desktop_.windows().get_window_text(w).value_or("") == title) found = w;
      return found != 0;
    });
    return found;
  }
  // The reader's answer for a focus change in `window`: the field, or none for NoField.
  std::optional<std::unique_ptr<FocusedField>> ask(os::Hwnd window) {
    std::unique_lock lock(mutex_);
    answer_.reset();
    reader_->send({++*generation_, window, false, false});
    if (!answered_.wait_for(lock, 5s, [&] { return answer_.has_value(); })) return std::nullopt;
    return std::move(answer_);
  }
  // Asks until `wanted` holds of the answer (the bus's focus event may come after the X focus).
  bool ask_until(os::Hwnd window, const std::function<bool(const FocusedField*)>& wanted,
                 std::unique_ptr<FocusedField>* last = nullptr) {
    return wait_until([&] {
      auto answer = ask(window);
      if (!answer || !wanted(answer->get())) return false;
      if (last != nullptr) *last = std::move(*answer);
      return true;
    }, 20s);
  }
  // Starts the fields program (with `mode` after "fields") writing to `output`: its window, once
  // the focus in "Email" is read; 0 when it is not.
  os::Hwnd start_fields(const std::filesystem::path& output, std::vector<std::string> mode = {},
                        pid_t* pid = nullptr) {
    std::vector<std::string> argv{QM_X11_GTK_COPIER, "fields"};
    argv.insert(argv.end(), mode.begin(), mode.end());
    const pid_t started = session_->spawn(argv, {}, output);
    if (pid != nullptr) *pid = started;
    if (started <= 0 || !wait_until([&] { return read_all(output).find("focus:email") != std::string::npos; }))
      return 0;
    const os::Hwnd window = window_titled("x11 test fields");
    if (window == 0 || !ask_until(window, [](const FocusedField* f) { return f != nullptr && f->name == "Email"; }))
      return 0;
    return window;
  }
  void press(const char* key) {
    ASSERT_TRUE(session_->output_of({"xdotool", "key", "--clearmodifiers", key})) << key;
  }

  bool follow_late_ = false;  // the test starts the driver itself
  testing::TempEnv env_;
  testing::LogCapture log_;
  pid_t launcher_ = -1;
  os::Desktop desktop_{env_.os_root(), os::ClockMode::kRealTime};
  std::unique_ptr<testing::X11Session> session_;
  std::unique_ptr<os::X11Driver> driver_;
  std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::optional<platform::FocusRequestSender> reader_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<std::unique_ptr<FocusedField>> answer_;
};

TEST_F(X11AccessibilityTest, AGtkEntryLabelledEmailIsAnEditFieldWhoseTextFollowsTypingAndItsPasswordEntryIsNoField) {
  const auto output = session_->folder() / "fields";
  ASSERT_GT(session_->spawn({QM_X11_GTK_COPIER, "fields"}, {}, output), 0);
  ASSERT_TRUE(wait_until([&] { return read_all(output).find("focus:email") != std::string::npos; }));
  const os::Hwnd window = window_titled("x11 test fields");
  ASSERT_NE(window, 0u);

  std::unique_ptr<FocusedField> email;
  ASSERT_TRUE(ask_until(window, [](const FocusedField* f) { return f != nullptr && f->name == "Email"; }, &email));
  EXPECT_EQ(email->kind, ControlKind::Edit);
  EXPECT_EQ(email->framework, "gtk");
  EXPECT_NE(email->has_text, std::optional<bool>(true));

  // The caret as the popup and the previews find it: the caret object of the window, from the
  // caret's own character box.
  platform::AccessibleCaret carets({desktop_.automation(), desktop_.com(), desktop_.threads(), desktop_.clock()});
  std::optional<core::ScreenRect> empty_caret;
  ASSERT_TRUE(wait_until([&] { return (empty_caret = platform::caret_rect_of_window(desktop_.windows(), &carets, window)).has_value(); }));

  // Typing changes no focus: the entry's text follows its text events.
  ASSERT_TRUE(session_->output_of({"xdotool", "type", "--delay", "20", "addr"}));
  EXPECT_TRUE(ask_until(window, [](const FocusedField* f) { return f != nullptr && f->has_text == true; }));
  // After four characters the caret stands four characters further right, on the same line.
  std::optional<core::ScreenRect> typed_caret;
  EXPECT_TRUE(wait_until([&] {
    typed_caret = platform::caret_rect_of_window(desktop_.windows(), &carets, window);
    return typed_caret && typed_caret->x >= empty_caret->x + 4 * 4;
  }, 5s)) << (typed_caret ? typed_caret->x : -1) << " after " << empty_caret->x;
  if (typed_caret) {
    EXPECT_EQ(typed_caret->y, empty_caret->y);
  }
  carets.stop();

  // Each move of the focus is one focus event on the desktop, though GTK tells the bus of it
  // twice: from the password entry's, the next entry's arrives after both of it.
  auto hooks = platform::spawn_message_thread(desktop_.threads(), desktop_.windows(), "test-hooks", false);
  ASSERT_TRUE(hooks);
  std::atomic<int> focus_events{0};
  auto hook = platform::call_and_wait(*hooks, [&] {
    return desktop_.win_events().set_win_event_hook(
        os::kEventObjectFocus, os::kEventObjectFocus,
        [&](os::Hwineventhook, std::uint32_t, os::Hwnd w, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {
          if (w == window) ++focus_events;
        },
        0, 0, 0);
  });
  ASSERT_TRUE(hook && *hook);
  press("Tab");
  ASSERT_TRUE(wait_until([&] { return read_all(output).find("focus:password") != std::string::npos; }));
  EXPECT_TRUE(ask_until(window, [](const FocusedField* f) { return f == nullptr; }));
  press("Tab");
  EXPECT_TRUE(ask_until(window, [](const FocusedField* f) { return f != nullptr && f->name.starts_with("\u20ac"); }));
  EXPECT_EQ(focus_events.load(), 2);
  (void)platform::call_and_wait(*hooks, [&] { return desktop_.win_events().unhook_win_event(**hook); });
  platform::stop_message_thread(*hooks);
}

// A program that stops answering mid-mirror: the calls into its window time out as automation
// calls of a program that does not answer do, and the field is read once it answers again.
TEST_F(X11AccessibilityTest, AProgramThatStopsAnsweringTimesOutItsAutomationCallsUntilItAnswersAgain) {
  const auto output = session_->folder() / "fields";
  const os::Hwnd window = start_fields(output);
  ASSERT_NE(window, 0u);

  ASSERT_EQ(desktop_.com().co_initialize_ex(os::kCoinitMultithreaded), 0);
  auto automation = desktop_.automation().create_automation(os::AutomationClass::kCuiAutomation8);
  ASSERT_TRUE(automation);
  ASSERT_EQ(desktop_.automation().set_transaction_timeout(*automation, 100), 0);
  for (int i = 0; i < 3; ++i) press("Tab");
  // The program stands still for three seconds from its focus event.
  ASSERT_TRUE(wait_until([&] { return read_all(output).find("stalled") != std::string::npos; }));
  EXPECT_TRUE(wait_until([&] {
    auto focused = desktop_.automation().get_focused_element_build_cache(*automation, {});
    return !focused && focused.error() == os::kUiaETimeout;
  }, 2500ms));
  desktop_.automation().release_automation(*automation);
  desktop_.com().co_uninitialize();

  std::unique_ptr<FocusedField> stall;
  ASSERT_TRUE(ask_until(window, [](const FocusedField* f) { return f != nullptr && f->name == "Stall"; }, &stall));
  EXPECT_EQ(stall->kind, ControlKind::Edit);
}

// Bad input from programs on the bus: a name of a megabyte is cut to valid UTF-8; a program that
// leaves in the middle of a call leaves the accessibility half following the next one.
TEST_F(X11AccessibilityTest, AFieldNamedByAMegabyteIsReadWithItsNameCutToValidUtf8) {
  const auto output = session_->folder() / "fields";
  const os::Hwnd window = start_fields(output);
  ASSERT_NE(window, 0u);
  press("Tab");
  press("Tab");
  ASSERT_TRUE(wait_until([&] { return read_all(output).find("focus:huge") != std::string::npos; }));
  std::unique_ptr<FocusedField> huge;
  ASSERT_TRUE(ask_until(window, [](const FocusedField* f) { return f != nullptr && f->name.starts_with("\u20ac"); },
                        &huge));
  EXPECT_LE(huge->name.size(), 4096u);
  EXPECT_EQ(utf8_error(huge->name), std::nullopt);
}

TEST_F(X11AccessibilityTest, AProgramThatLeavesTheBusMidCallLeavesTheNextProgramFollowed) {
  const auto output = session_->folder() / "leaving";
  pid_t leaving = 0;
  const os::Hwnd gone = start_fields(output, {"leave"}, &leaving);
  ASSERT_NE(gone, 0u);
  for (int i = 0; i < 3; ++i) press("Tab");
  ASSERT_TRUE(wait_until([&] { return read_all(output).find("leaving") != std::string::npos; }));
  EXPECT_EQ(session_->wait_for_exit(leaving, 5s), 0);
  ASSERT_TRUE(wait_until([&] { return !desktop_.windows().is_window(gone); }));
  EXPECT_TRUE(driver_->follows_fields());

  EXPECT_NE(start_fields(session_->folder() / "next"), 0u);
}

// The accessibility bus goes away while a field is followed: the half stops and says so once, the
// window it mirrored reads as one whose program publishes no accessibles (no stale "Email"), and
// the X11 driver carries on.
TEST_F(X11AccessibilityTest, ABusThatGoesAwayStopsFollowingFieldsOnceAndTheDriverCarriesOn) {
  const os::Hwnd window = start_fields(session_->folder() / "fields");
  ASSERT_NE(window, 0u);
  session_->end(launcher_);  // the launcher takes its bus with it
  ASSERT_TRUE(wait_until([&] { return !driver_->follows_fields(); }, 10s));
  auto answer = ask(window);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, nullptr);
  EXPECT_EQ(desktop_.automation().element_named(window, "Email"), 0u) << "a scan would still find the old field";

  const std::uint32_t before = desktop_.clipboard().get_clipboard_sequence_number();
  const auto copy = session_->folder() / "copy";
  std::ofstream(copy) << "after the bus";
  ASSERT_GT(session_->spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", copy.string()}), 0);
  EXPECT_TRUE(wait_until([&] { return desktop_.clipboard().get_clipboard_sequence_number() != before; }));
  press("Tab");  // a focus change with no bus to tell of it
  EXPECT_TRUE(wait_until([&] { return read_all(session_->folder() / "fields").find("focus:password") != std::string::npos; }));
  const auto lines = log_.lines();
  EXPECT_EQ(std::ranges::count_if(lines, [](const testing::LogLine& line) {
              return line.message.find("the accessibility bus went away") != std::string::npos;
            }), 1);
}

// A focus 10,000 accessibles deep: the walk up stops after its bound, without a stack to grow,
// and the field is read with the nearest 32 of its ancestors.
TEST_F(X11AccessibilityTest, AFieldTenThousandAccessiblesDeepIsReadWithinTheWalksBound) {
  const auto output = session_->folder() / "fields";
  const os::Hwnd window = start_fields(output, {"deep"});
  ASSERT_NE(window, 0u);
  press("Tab");
  ASSERT_TRUE(wait_until([&] { return read_all(output).find("deepest") != std::string::npos; }));
  std::unique_ptr<FocusedField> deepest;
  ASSERT_TRUE(ask_until(window, [](const FocusedField* f) { return f != nullptr && f->name == "Deepest"; }, &deepest));
  EXPECT_EQ(deepest->kind, ControlKind::Edit);
  EXPECT_TRUE(driver_->follows_fields());
}

// The driver starts after the program took its focus: no focus event will tell of it, and the
// field is read all the same once the program's window is in front.
class X11AccessibilityLateTest : public X11AccessibilityTest {
 protected:
  X11AccessibilityLateTest() { follow_late_ = true; }
};

TEST_F(X11AccessibilityLateTest, AFieldFocusedBeforeTheDriverStartedIsRead) {
  const auto output = session_->folder() / "fields";
  ASSERT_GT(session_->spawn({QM_X11_GTK_COPIER, "fields"}, {}, output), 0);
  ASSERT_TRUE(wait_until([&] { return read_all(output).find("focus:email") != std::string::npos; }));
  follow();
  ASSERT_FALSE(HasFatalFailure());
  const os::Hwnd window = window_titled("x11 test fields");
  ASSERT_NE(window, 0u);
  std::unique_ptr<FocusedField> email;
  ASSERT_TRUE(ask_until(window, [](const FocusedField* f) { return f != nullptr && f->name == "Email"; }, &email));
  EXPECT_EQ(email->kind, ControlKind::Edit);
}

}  // namespace
}  // namespace qm
