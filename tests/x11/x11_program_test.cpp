// The popup over a real X desktop: the program's start on a desktop the X11 driver feeds, its
// popup hotkey grabbed on the X server, a GTK editor of another process in front. The hotkey
// shows the popup while the editor keeps the focus, and the keys typed meanwhile reach the popup
// and not the editor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/program_windows.h"
#include "app/startup/testing/headless_start.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "core/keys/hotkey.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/keyboard_layouts.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "os/x11/x11_driver.h"
#include "platform/hotkey/hotkey_slot.h"
#include "platform/key_capture/key_capture.h"
#include "runtime/runtime.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"
#include "tests/x11/testing/scripted_owner.h"
#include "tests/x11/testing/x11_session.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qm::app {
namespace {

using nlohmann::ordered_json;
using testing::wait_until;

std::string program_test_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A toolkit window of the program as the window shell makes it on X: a top-level window of this
// process, named with the desktop window it shows, that asks not to be focused when it maps. The
// popup's takes no focus at all and stays above. The test plays the shell's mirror with it.
class PopupOnX {
 public:
  PopupOnX(const std::string& display_name, os::Hwnd desktop_window, bool popup = true) {
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) return;
    const Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, 400, 500, 0, 0, 0xffffff);
    XStoreName(display_, window_, "Quillmere");
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = popup ? False : True;
    XSetWMHints(display_, window_, &hints);
    const long pid = getpid();
    set_cardinals("_NET_WM_PID", {pid});
    set_cardinals(os::kDesktopWindowProperty,
                  {static_cast<long>(desktop_window & 0xFFFFFFFFu), static_cast<long>(desktop_window >> 32)});
    set_cardinals("_NET_WM_USER_TIME", {0});  // shown by the program, not opened by the user
    if (popup) {
      Atom states[] = {atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_SKIP_TASKBAR")};
      XChangeProperty(display_, window_, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(states), 2);
    }
    XSync(display_, False);
  }
  ~PopupOnX() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  PopupOnX(const PopupOnX&) = delete;
  PopupOnX& operator=(const PopupOnX&) = delete;

  bool made() const { return display_ != nullptr; }
  Window window() const { return window_; }

  // Shows the desktop window as it stands: mapped at its place, or unmapped.
  void mirror(const os::WindowSnapshot& look) {
    const bool shown = (look.style & os::kWsVisible) != 0 && !look.cloaked;
    if (shown) {
      XMoveResizeWindow(display_, window_, look.rect.left, look.rect.top, std::max(1, look.rect.width()),
                        std::max(1, look.rect.height()));
      XMapRaised(display_, window_);
    } else {
      XUnmapWindow(display_, window_);
    }
    XSync(display_, False);
  }
  bool viewable() {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window_, &attributes) != 0 && attributes.map_state == IsViewable;
  }
  // The window the window manager names active, and the window with the input focus.
  Window active_window() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window out = None;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1)
      out = *reinterpret_cast<Window*>(data);
    if (data != nullptr) XFree(data);
    return out;
  }
  // Whether the window's hints let the window manager give it the focus.
  bool takes_focus() {
    XWMHints* hints = XGetWMHints(display_, window_);
    const bool takes = hints == nullptr || (hints->flags & InputHint) == 0 || hints->input == True;
    if (hints != nullptr) XFree(hints);
    return takes;
  }
  Window input_focus() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
  std::string title_of(Window window) {
    char* name = nullptr;
    std::string out;
    if (window != None && XFetchName(display_, window, &name) && name != nullptr) out = name;
    if (name != nullptr) XFree(name);
    return out;
  }
  // The user switches the keyboard's layout group.
  void lock_group(unsigned int group) {
    XkbLockGroup(display_, XkbUseCoreKbd, group);
    XSync(display_, False);
  }
  // Whether another client could take the keyboard now (it is given back at once).
  bool keyboard_free() {
    const int status = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    return status == GrabSuccess;
  }
  // The top-level window (below the root) that holds `window`.
  Window top_level_of(Window window) {
    for (int depth = 0; depth < 64 && window != None; ++depth) {
      Window root = None, parent = None;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return None;
      if (children != nullptr) XFree(children);
      if (parent == root) return window;
      window = parent;
    }
    return None;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }
  void set_cardinals(const char* name, std::vector<long> values) {
    XChangeProperty(display_, window_, atom(name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
  }

  Display* display_ = nullptr;
  Window window_ = None;
};

class X11ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = testing::X11Session::start();
    ASSERT_TRUE(session_) << "no display with a window manager could be started";
    auto driver = os::X11Driver::start(desktop_, {.display_name = session_->display(), .request_timeout = std::chrono::milliseconds(300), .on_owner_notice = {}});
    ASSERT_TRUE(driver) << driver.error();
    driver_ = std::move(*driver);
    editor_output_ = session_->folder() / "editor-output";
    editor_pid_ = session_->spawn({QM_X11_GTK_COPIER, "edit"}, {}, editor_output_);
    ASSERT_GT(editor_pid_, 0);
    ASSERT_TRUE(wait_until([&] { return program_test_file_text(editor_output_).find("focused") != std::string::npos; }));
    ASSERT_TRUE(wait_until([&] { return editor_in_front(); })) << "the editor never became the desktop's foreground";
    editor_ = desktop_.windows().get_foreground_window();

    // The data folder's settings put the popup on Ctrl+Alt+V; the start binds it and lets it pass
    // while keys are captured.
    std::filesystem::create_directories(env_.data_dir());
    std::ofstream(env_.data_dir() / "settings.json") << R"({"schemaVersion": 8, "hotkey": "Ctrl+Alt+V"})";
    auto started = start_headless(shell_, desktop_, env_.data_dir(), source_);
    ASSERT_TRUE(started) << started.error();
    records_ = started->records;
    windows_ = std::move(started->windows);
    state_ = records_->find<AppState>();
    popup_ = records_->find<PopupRecord>();
    popup_on_x_ = std::make_unique<PopupOnX>(session_->display(), popup_window());
    ASSERT_TRUE(popup_on_x_->made());
    editor_on_x_ = popup_on_x_->active_window();
    ASSERT_EQ(state_->platform->hotkeys.popup->hotkey_binding(), parse_hotkey("Ctrl+Alt+V"));
  }
  void TearDown() override {
    if (state_) exit_cleanup(*state_);
    popup_on_x_.reset();
    settings_on_x_.reset();
    windows_.reset();
    shell_.state().manage_all(StateStore{});
    records_.reset();
    driver_.reset();
    session_.reset();
  }

  bool editor_in_front() {
    const os::Hwnd front = desktop_.windows().get_foreground_window();
    return front != 0 &&
           desktop_.windows().get_window_thread_process_id(front).process_id == static_cast<std::uint32_t>(editor_pid_);
  }
  os::Hwnd popup_window() { return *shell_.window_handle("popup"); }
  bool popup_on_screen() { return desktop_.windows().is_window_visible(popup_window()); }
  // The event loop runs what was posted to it, and the toolkit windows follow their desktop
  // windows, until `done` holds (bounded).
  bool run_until(const std::function<bool()>& done) {
    return wait_until([&] {
      (void)desktop_.windows().wait_until_idle(std::chrono::milliseconds(200));
      shell_.run_posted();
      if (auto look = desktop_.windows().snapshot(popup_window())) popup_on_x_->mirror(*look);
      if (settings_on_x_)
        if (auto look = desktop_.windows().snapshot(*shell_.window_handle("settings"))) settings_on_x_->mirror(*look);
      return done();
    });
  }
  std::vector<HeadlessShell::Delivered> events(std::string_view name) {
    std::vector<HeadlessShell::Delivered> out;
    for (const auto& d : shell_.delivered())
      if (d.event == name && d.window == "popup") out.push_back(d);
    return out;
  }
  std::string editor_text() {
    const std::string all = program_test_file_text(editor_output_);
    const std::size_t last = all.rfind("text:");
    if (last == std::string::npos) return "";
    return all.substr(last + 5, all.find('\n', last) - last - 5);
  }
  // The popup's query of the history: every clip, newest first.
  ordered_json clips() {
    auto answer = shell_.invoke("popup", "query_clips", ordered_json{{"query", ordered_json::object()}}).wait();
    EXPECT_TRUE(answer && answer->ok) << (answer ? answer->text : "no answer");
    return answer && answer->ok ? ordered_json::parse(answer->text) : ordered_json::array();
  }
  std::filesystem::path file_with(const std::string& name, const std::string& text) {
    const auto path = session_->folder() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  bool xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return session_->output_of(arguments).has_value();
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_{env_.os_root(), os::ClockMode::kRealTime};
  std::unique_ptr<testing::X11Session> session_;
  std::unique_ptr<os::X11Driver> driver_;
  HeadlessShell shell_;
  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  std::shared_ptr<StateStore> records_;
  std::unique_ptr<ProgramWindows> windows_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<PopupRecord> popup_;
  std::unique_ptr<PopupOnX> popup_on_x_;
  std::unique_ptr<PopupOnX> settings_on_x_;
  std::filesystem::path editor_output_;
  pid_t editor_pid_ = -1;
  os::Hwnd editor_ = 0;
  unsigned long editor_on_x_ = 0;
};

TEST_F(X11ProgramTest, TheHotkeyShowsThePopupWhileTheEditorKeepsTheFocusAndTypedKeysReachOnlyThePopup) {
  const Window editor_on_x = editor_on_x_;
  ASSERT_EQ(popup_on_x_->title_of(editor_on_x), "x11 test editor");

  ASSERT_TRUE(xdotool({"key", "ctrl+alt+v"}));
  ASSERT_TRUE(run_until([&] { return popup_on_screen() && popup_on_x_->viewable(); })) << "the popup never showed";
  ASSERT_TRUE(run_until([&] { return !events("popup:capturing").empty(); }));
  EXPECT_EQ(events("popup:capturing").back().payload, "true");
  EXPECT_EQ(events("popup:opened").at(0).payload, R"({"hotkey":"Ctrl+Alt+V"})");
  // Shown over the editor, which stays the active window with the focus, on X and on the desktop.
  EXPECT_EQ(popup_on_x_->active_window(), editor_on_x);
  EXPECT_EQ(popup_on_x_->top_level_of(popup_on_x_->input_focus()), popup_on_x_->top_level_of(editor_on_x));
  EXPECT_EQ(desktop_.windows().get_foreground_window(), editor_);
  EXPECT_EQ(popup_->paste_target.get(), editor_);
  EXPECT_TRUE(desktop_.input().keyboard_held());
  ASSERT_TRUE(wait_until([&] { return !popup_on_x_->keyboard_free(); })) << "the keyboard was never held for the popup";

  ASSERT_TRUE(xdotool({"type", "--delay", "30", "ab"}));
  ASSERT_TRUE(run_until([&] { return events("popup:key").size() >= 2; })) << events("popup:key").size() << " keys";
  const auto keys = events("popup:key");
  EXPECT_EQ(ordered_json::parse(keys[0].payload)["key"], "a");
  EXPECT_EQ(ordered_json::parse(keys[1].payload)["key"], "b");
  EXPECT_EQ(desktop_.windows().get_foreground_window(), editor_);

  // Closed, the keyboard is the editor's again; had "ab" reached it, it would show before "c".
  auto closed = shell_.invoke("popup", "popup_close", ordered_json{{"restoreFocus", true}}).wait();
  ASSERT_TRUE(closed && closed->ok) << (closed ? closed->text : "no answer");
  ASSERT_TRUE(run_until([&] { return !popup_on_screen() && !popup_on_x_->viewable(); }));
  EXPECT_FALSE(popup_->key_capture->key_capture_active());
  EXPECT_FALSE(desktop_.input().keyboard_held());
  ASSERT_TRUE(wait_until([&] { return popup_on_x_->keyboard_free(); })) << "the keyboard was never given back";
  ASSERT_TRUE(xdotool({"type", "--delay", "30", "c"}));
  EXPECT_TRUE(wait_until([&] { return !editor_text().empty(); })) << "the editor got nothing after the popup closed";
  EXPECT_EQ(editor_text(), "c") << "the keys typed for the popup reached the editor";
  EXPECT_EQ(popup_on_x_->active_window(), editor_on_x);
}

// The program's own window the user activates on X (its settings window) is the desktop's
// foreground as that window of the program, never as another program's.
TEST_F(X11ProgramTest, AProgramWindowActivatedOnXIsThatWindowInFrontOnTheDesktop) {
  const os::Hwnd settings = *shell_.window_handle("settings");
  settings_on_x_ = std::make_unique<PopupOnX>(session_->display(), settings, false);
  ASSERT_TRUE(settings_on_x_->made());
  (void)desktop_.windows().show_window(settings, os::kSwShowNoActivate);
  ASSERT_TRUE(run_until([&] { return settings_on_x_->viewable(); }));
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", std::to_string(settings_on_x_->window())}));
  EXPECT_TRUE(run_until([&] { return desktop_.windows().get_foreground_window() == settings; }))
      << "the desktop's foreground stayed 0x" << std::hex << desktop_.windows().get_foreground_window();
  // Back to the editor: the desktop follows.
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", std::to_string(editor_on_x_)}));
  EXPECT_TRUE(run_until([&] { return desktop_.windows().get_foreground_window() == editor_; }));
}

// The program bringing a window forward on the desktop brings its X window forward: its own
// window, then the editor it hands the foreground back to.
TEST_F(X11ProgramTest, AWindowTheProgramBringsToTheFrontIsTheActiveWindowOnX) {
  const os::Hwnd settings = *shell_.window_handle("settings");
  settings_on_x_ = std::make_unique<PopupOnX>(session_->display(), settings, false);
  ASSERT_TRUE(settings_on_x_->made());
  (void)desktop_.windows().show_window(settings, os::kSwShowNoActivate);
  ASSERT_TRUE(run_until([&] { return settings_on_x_->viewable(); }));
  ASSERT_EQ(popup_on_x_->active_window(), editor_on_x_);
  // The user's last input went to the program (its tray icon, say), which may take the foreground.
  desktop_.windows().note_input_received(desktop_.processes().get_current_process_id());
  ASSERT_TRUE(desktop_.windows().set_foreground_window(settings));
  EXPECT_TRUE(run_until([&] { return popup_on_x_->active_window() == settings_on_x_->window(); }))
      << "the active window on X stayed 0x" << std::hex << popup_on_x_->active_window();
  EXPECT_EQ(desktop_.windows().get_foreground_window(), settings);
  ASSERT_TRUE(desktop_.windows().set_foreground_window(editor_));
  EXPECT_TRUE(run_until([&] { return popup_on_x_->active_window() == editor_on_x_; }));
  // The driver follows X's active window on its own thread: the settings window's activation may
  // still be on its way to the desktop when X names the editor, and the editor's follows it.
  EXPECT_TRUE(run_until([&] { return desktop_.windows().get_foreground_window() == editor_; }))
      << "the desktop's foreground stayed " << desktop_.windows().get_foreground_window();
}

// The popup takes no focus when shown or clicked, yet its edit card takes the keyboard when the
// program brings it to the front for editing, as on Windows, and gives the keyboard back after.
TEST_F(X11ProgramTest, ThePopupsEditCardTakesTheKeyboardFromTheWindowManagerAndGivesItBack) {
  ASSERT_TRUE(xdotool({"key", "ctrl+alt+v"}));
  ASSERT_TRUE(run_until([&] { return popup_on_screen() && popup_on_x_->viewable(); })) << "the popup never showed";
  ASSERT_EQ(popup_on_x_->active_window(), editor_on_x_);
  EXPECT_FALSE(popup_on_x_->takes_focus());

  auto began = shell_.invoke("popup", "popup_edit_begin", ordered_json::object()).wait();
  ASSERT_TRUE(began && began->ok) << (began ? began->text : "no answer");
  EXPECT_EQ(began->text, "true");
  EXPECT_TRUE(run_until([&] { return popup_on_x_->active_window() == popup_on_x_->window(); }))
      << "the active window on X stayed 0x" << std::hex << popup_on_x_->active_window();
  EXPECT_EQ(popup_on_x_->top_level_of(popup_on_x_->input_focus()), popup_on_x_->top_level_of(popup_on_x_->window()));
  EXPECT_EQ(desktop_.windows().get_foreground_window(), popup_window());
  EXPECT_FALSE(desktop_.input().keyboard_held()) << "the card's keys come through the focus, not the capture";

  auto ended = shell_.invoke("popup", "popup_edit_end", ordered_json::object()).wait();
  ASSERT_TRUE(ended && ended->ok) << (ended ? ended->text : "no answer");
  EXPECT_TRUE(run_until([&] { return popup_on_x_->active_window() == editor_on_x_; }));
  EXPECT_TRUE(run_until([&] { return desktop_.input().keyboard_held(); })) << "the capture never came back";
  EXPECT_FALSE(popup_on_x_->takes_focus()) << "a click on the popup would take the focus from the editor";
  // The driver follows X's active window on its own thread, so the desktop may learn of the
  // editor a moment after X names it.
  EXPECT_TRUE(run_until([&] { return desktop_.windows().get_foreground_window() == editor_; }))
      << "the desktop's foreground stayed " << desktop_.windows().get_foreground_window();
}

// The desktop types with the layout the X keyboard has: a new keymap, then the group the user
// switches to; the groups are the installed layouts.
TEST_F(X11ProgramTest, TheDesktopsLayoutFollowsTheXKeyboard) {
  const std::uint32_t editor_thread = desktop_.windows().get_window_thread_process_id(editor_).thread_id;
  auto layout = [&] { return desktop_.input().get_keyboard_layout(editor_thread); };
  ASSERT_EQ(layout(), os::kLayoutUsEnglish);
  ASSERT_TRUE(session_->output_of({"setxkbmap", "-display", session_->display(), "-layout", "de"}));
  EXPECT_TRUE(wait_until([&] { return layout() == os::kLayoutGerman; })) << "a new keymap";
  ASSERT_TRUE(session_->output_of({"setxkbmap", "-display", session_->display(), "-layout", "us,de"}));
  EXPECT_TRUE(wait_until([&] { return layout() == os::kLayoutUsEnglish; }));
  // Each group is an installed layout, in group order.
  EXPECT_TRUE(wait_until([&] {
    return desktop_.input().get_keyboard_layout_list() == std::vector<std::uint64_t>{os::kLayoutUsEnglish, os::kLayoutGerman};
  }));
  popup_on_x_->lock_group(1);
  EXPECT_TRUE(wait_until([&] { return layout() == os::kLayoutGerman; })) << "the second group";
  popup_on_x_->lock_group(0);
  EXPECT_TRUE(wait_until([&] { return layout() == os::kLayoutUsEnglish; })) << "the first group again";
}

// What other programs copy on X is stored as clips of theirs, and the clipboard keeps working
// for them.
TEST_F(X11ProgramTest, XclipsCopyIsAClipWithItsTextAndProgram) {
  const pid_t xclip = session_->spawn({"xclip", "-quiet", "-selection", "clipboard", "-i",
                                      file_with("copy", "meeting at ten").string()});
  ASSERT_GT(xclip, 0);
  ASSERT_TRUE(run_until([&] { return clips().size() == 1; })) << clips().dump();
  const ordered_json items = clips();
  EXPECT_EQ(items[0]["text"], "meeting at ten");
  EXPECT_EQ(items[0]["sourceApp"], "xclip");
  session_->end(xclip);
}

TEST_F(X11ProgramTest, AGtkProgramsCopyOfHtmlAndAPictureIsAClipWithEveryFormatAndStillPastesAfterItExits) {
  const auto output = session_->folder() / "copier-output";
  const auto input = session_->folder() / "copier-input";
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  // The fifo's one writer, held open until the copier is to exit.
  const int stdin_of_copier = open(input.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(stdin_of_copier, 0);
  const pid_t copier = session_->spawn({QM_X11_GTK_COPIER, "copy"}, input, output);
  ASSERT_GT(copier, 0);
  ASSERT_TRUE(run_until([&] { return clips().size() == 1; })) << clips().dump();
  close(stdin_of_copier);
  EXPECT_EQ(session_->wait_for_exit(copier, std::chrono::seconds(10)), 0);
  const ordered_json items = clips();
  EXPECT_EQ(items[0]["text"], "rich text") << items.dump();
  // A text clip with its HTML, as the capture keeps a copy that offers text (the picture beside
  // it was read too; the clipboard service's tests hold that).
  const Id id = Id::parse(items[0]["id"].get<std::string>()).value();
  auto rich = state_->store->rich_formats(id);
  ASSERT_TRUE(rich && *rich && (*rich)->html) << "the HTML was kept";
  const std::string html(reinterpret_cast<const char*>((*rich)->html->data()), (*rich)->html->size());
  EXPECT_NE(html.find("<b>rich</b> text"), std::string::npos) << html;
  EXPECT_EQ(items[0]["sourceApp"], "x11-gtk-copier");
  // The copy was handed to the program as the clipboard's manager: it still pastes.
  for (const char* target : {"text/html", "UTF8_STRING", "image/png"})
    EXPECT_TRUE(session_->output_of({"xclip", "-o", "-selection", "clipboard", "-t", target})) << target;
  EXPECT_EQ(session_->output_of({"xclip", "-o", "-selection", "clipboard", "-t", "text/html"}).value_or(""),
            "<b>rich</b> text");
}

TEST_F(X11ProgramTest, ACopyWithTheConcealmentHintIsNotStored) {
  // First a copy that is stored, so that the concealed one is known to have been seen after it.
  const pid_t xclip = session_->spawn({"xclip", "-quiet", "-selection", "clipboard", "-i",
                                      file_with("copy", "plain").string()});
  ASSERT_TRUE(run_until([&] { return clips().size() == 1; }));
  auto concealed = testing::ScriptedOwner::start(
      session_->display(), {{.target = "UTF8_STRING", .answer = testing::Answer::kServe, .bytes = to_bytes("hunter2")},
                            {.target = "x-kde-passwordManagerHint", .answer = testing::Answer::kServe, .bytes = to_bytes("secret")}});
  ASSERT_TRUE(concealed);
  ASSERT_TRUE(wait_until([&] { return !concealed->asked().empty(); }));
  const pid_t after = session_->spawn({"xclip", "-quiet", "-selection", "clipboard", "-i",
                                      file_with("after", "after the secret").string()});
  ASSERT_TRUE(run_until([&] { return clips().size() == 2; })) << clips().dump();
  const ordered_json items = clips();
  EXPECT_EQ(items[0]["text"], "after the secret");
  EXPECT_EQ(items[1]["text"], "plain");
  for (const std::string& asked : concealed->asked()) EXPECT_NE(asked, "UTF8_STRING") << "the secret was read";
  session_->end(xclip);
  session_->end(after);
}

// The whole road on X: a copy in another program, the hotkey over the editor, the clip chosen in
// the popup lands in the editor's text view.
TEST_F(X11ProgramTest, AChosenClipLandsInTheEditorsTextView) {
  const pid_t xclip = session_->spawn({"xclip", "-quiet", "-selection", "clipboard", "-i",
                                      file_with("copy", "meeting at ten").string()});
  ASSERT_TRUE(run_until([&] { return clips().size() == 1; })) << clips().dump();
  session_->end(xclip);
  ASSERT_TRUE(xdotool({"key", "ctrl+alt+v"}));
  ASSERT_TRUE(run_until([&] { return popup_on_screen() && popup_on_x_->viewable(); })) << "the popup never showed";
  ASSERT_TRUE(wait_until([&] { return !popup_on_x_->keyboard_free(); }));
  auto pasted = shell_.invoke("popup", "paste_clip", ordered_json{{"id", clips()[0]["id"]}});
  ASSERT_TRUE(run_until([&] { return !popup_on_screen(); }));
  auto answer = pasted.wait();
  ASSERT_TRUE(answer && answer->ok) << (answer ? answer->text : "no answer");
  EXPECT_EQ(answer->text, "\"pasted\"");
  EXPECT_TRUE(run_until([&] { return editor_text() == "meeting at ten"; })) << editor_text();
  EXPECT_EQ(popup_on_x_->active_window(), editor_on_x_);
}

// A window manager shows a new window before it lists it among its clients. The program may
// bring its window to the front between the two; the window manager is played here, on a
// display without one, so the listing comes exactly after that.
class X11LateListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = testing::X11Session::start(false);
    ASSERT_TRUE(session_) << "no display could be started";
    manager_ = XOpenDisplay(session_->display().c_str());
    ASSERT_NE(manager_, nullptr);
    x_root_ = DefaultRootWindow(manager_);
    XSelectInput(manager_, x_root_, SubstructureNotifyMask);
    // The manager says it runs before the driver starts, so the driver knows it from its start.
    const Window check = XCreateSimpleWindow(manager_, x_root_, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(manager_, x_root_, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XSync(manager_, False);
    auto driver = os::X11Driver::start(desktop_, {.display_name = session_->display(), .request_timeout = std::chrono::milliseconds(300), .on_owner_notice = {}});
    ASSERT_TRUE(driver) << driver.error();
    driver_ = std::move(*driver);
  }
  void TearDown() override {
    driver_.reset();
    if (manager_ != nullptr) XCloseDisplay(manager_);
    session_.reset();
  }
  Atom atom(const char* name) { return XInternAtom(manager_, name, False); }
  void set_cardinals(Window window, const char* name, std::vector<long> values) {
    XChangeProperty(manager_, window, atom(name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
  }
  // The program's window on the desktop and the X window that shows it, mapped.
  std::pair<os::Hwnd, Window> program_window() {
    EXPECT_TRUE(desktop_.windows().register_class({"Late.Window", 0, [](os::Hwnd, std::uint32_t, std::uint64_t, std::int64_t) {
      return std::int64_t{0};
    }}));
    const os::Hwnd window = desktop_.windows().create_window({0, "Late.Window", "Quillmere", os::kWsVisible, 100, 100, 400, 300, 0}).value_or(0);
    const Window shown = XCreateSimpleWindow(manager_, x_root_, 100, 100, 400, 300, 0, 0, 0xffffff);
    set_cardinals(shown, "_NET_WM_PID", {static_cast<long>(getpid())});
    set_cardinals(shown, os::kDesktopWindowProperty,
                  {static_cast<long>(window & 0xFFFFFFFFu), static_cast<long>(window >> 32)});
    XMapWindow(manager_, shown);
    XSync(manager_, False);
    return {window, shown};
  }
  // Whether the manager is asked, within the bound, to make `window` the active one.
  bool asked_to_activate(Window window) {
    const Atom active = atom("_NET_ACTIVE_WINDOW");
    return wait_until(
        [&] {
          while (XPending(manager_) > 0) {
            XEvent event{};
            XNextEvent(manager_, &event);
            if (event.type == ClientMessage && event.xclient.message_type == active && event.xclient.window == window)
              return true;
          }
          return false;
        },
        std::chrono::seconds(10));
  }

  testing::TempDir dir_;
  testing::LogCapture log_;
  os::Desktop desktop_{dir_.path(), os::ClockMode::kRealTime};
  std::unique_ptr<testing::X11Session> session_;
  Display* manager_ = nullptr;
  Window x_root_ = None;
  std::unique_ptr<os::X11Driver> driver_;
};

TEST_F(X11LateListingTest, AWindowBroughtToTheFrontBeforeTheWindowManagerListsItIsActivatedOnceListed) {
  const auto [window, shown] = program_window();
  ASSERT_NE(window, 0u);
  desktop_.windows().note_input_received(desktop_.processes().get_current_process_id());
  ASSERT_TRUE(desktop_.windows().set_foreground_window(window));
  ASSERT_TRUE(wait_until([&] { return log_.contains("has no X window the window manager lists yet"); }, std::chrono::seconds(10)))
      << "the driver never looked for the window"
      << (log_.contains("the X desktop's active window stays") ? " under a window manager" : "");
  XChangeProperty(manager_, x_root_, atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&shown), 1);
  XSync(manager_, False);
  EXPECT_TRUE(asked_to_activate(shown)) << "the activation was dropped";
}

}  // namespace
}  // namespace qm::app
