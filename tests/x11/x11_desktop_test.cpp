#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "core/pictures/encode_png.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/x11/x11_driver.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/clipboard/clipboard_reading.h"
#include "platform/clipboard/clipboard_service.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/hotkey/hotkey_slot.h"
#include "platform/message_thread/message_thread.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"
#include "tests/x11/testing/scripted_owner.h"
#include "tests/x11/testing/x11_session.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::ScriptedOwner;
using testing::ScriptedTarget;
using testing::wait_until;

constexpr auto kBound = 10s;
constexpr std::chrono::milliseconds kRequestTimeout{300};

// A display of the test's own with the desktop the program's services see, fed by the driver,
// and the real clipboard service on its message thread over it.
class X11DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = testing::X11Session::start();
    ASSERT_TRUE(session_) << "no display with a window manager could be started";
    auto driver = os::X11Driver::start(desktop_, {.display_name = session_->display(), .request_timeout = kRequestTimeout, .on_owner_notice = {}});
    ASSERT_TRUE(driver) << driver.error();
    driver_ = std::move(*driver);
    // Keys are recorded from the start on: a chord pressed at once reaches the program.
    ASSERT_FALSE(log_.contains("the X server did not start recording keys in time"));
    auto thread = platform::spawn_message_thread(desktop_.threads(), desktop_.windows(), "quillmere-message-thread", false);
    ASSERT_TRUE(thread);
    thread_.emplace(std::move(*thread));
    auto apps = std::make_shared<platform::ForegroundAppFacts>(
        std::make_shared<platform::ForegroundApps>(desktop_.processes(), desktop_.windows()), desktop_.windows());
    service_ = platform::ClipboardService::create(
        *thread_, apps, {desktop_.clipboard(), desktop_.windows(), desktop_.threads(), desktop_.clock()});
    service_->set_no_snapshot_handler([this](bool) {
      std::lock_guard lock(mutex_);
      ++no_snapshots_;
      changed_.notify_all();
    });
    ASSERT_TRUE(service_->start_clipboard_listener([this](ClipboardSnapshot s) {
      std::lock_guard lock(mutex_);
      snapshots_.push_back(std::move(s));
      changed_.notify_all();
    }));
  }
  void TearDown() override {
    service_.reset();
    if (thread_) platform::stop_message_thread(*thread_);
    driver_.reset();
    session_.reset();
  }

  // The next read of the clipboard service: a snapshot, or none when the copy gave none.
  std::optional<ClipboardSnapshot> next_read() {
    std::unique_lock lock(mutex_);
    const std::size_t reads = snapshots_.size() + no_snapshots_;
    EXPECT_TRUE(changed_.wait_for(lock, kBound, [&] { return snapshots_.size() + no_snapshots_ > reads_taken_; }))
        << "the service read nothing";
    (void)reads;
    if (snapshots_.size() + no_snapshots_ <= reads_taken_) return std::nullopt;
    ++reads_taken_;
    if (snapshot_taken_ < snapshots_.size()) return snapshots_[snapshot_taken_++];
    return std::nullopt;
  }

  std::filesystem::path file_with(const std::string& name, const std::string& text) {
    const auto path = session_->folder() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // xclip owns the clipboard with `text` until it is ended.
  pid_t xclip_copies(const std::string& text, const std::string& target = "UTF8_STRING") {
    return session_->spawn({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i",
                            file_with("copy-" + std::to_string(++files_), text).string()});
  }
  std::optional<std::string> xclip_pastes(const std::string& target = "UTF8_STRING") {
    return session_->output_of({"xclip", "-o", "-selection", "clipboard", "-t", target});
  }
  std::unique_ptr<ScriptedOwner> owner(std::vector<ScriptedTarget> targets) {
    return ScriptedOwner::start(session_->display(), std::move(targets));
  }

  // The program's hotkey slot on its message thread; each press is counted.
  std::shared_ptr<platform::HotkeySlot> hotkey_slot(os::Desktop& desktop, platform::MessageThread thread) {
    auto slot = platform::new_hotkey_slot(thread, desktop.input(), desktop.windows(), 1);
    slot->hotkey_set_callback(platform::make_hotkey_callback([this](const platform::HotkeyPress&) { ++presses_; }));
    return slot;
  }
  // The editor of the GTK program, with the focus; its text as it last changed.
  pid_t start_editor() {
    editor_output_ = session_->folder() / "editor-output";
    const pid_t editor = session_->spawn({QM_X11_GTK_COPIER, "edit"}, {}, editor_output_);
    EXPECT_TRUE(wait_until([&] { return file_text(editor_output_).find("focused") != std::string::npos; }));
    return editor;
  }
  std::string editor_text() {
    const std::string all = file_text(editor_output_);
    const std::size_t last = all.rfind("text:");
    if (last == std::string::npos) return "";
    return all.substr(last + 5, all.find('\n', last) - last - 5);
  }
  static std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A low-level keyboard hook of the program, as the typing watch has one: every key-down it saw.
  struct SeenKey {
    std::uint32_t vk;
    bool injected;
  };
  // `on_key_down`, when given, runs in the hook after each key-down is noted.
  void watch_typing(std::function<void()> on_key_down = {}) {
    std::promise<bool> installed;
    ASSERT_TRUE(platform::post_to_message_thread(*thread_, [&] {
      auto hook = desktop_.input().set_windows_hook_ex(
          os::kWhKeyboardLl,
          os::LowLevelKeyboardProc([this, on_key_down](int, std::uint64_t message,
                                                       const os::KbdLlHookStruct& key) -> std::int64_t {
            if (message == os::kWmKeyDown || message == os::kWmSysKeyDown) {
              {
                std::lock_guard lock(mutex_);
                typed_.push_back({key.vk_code, (key.flags & os::kLlkhfInjected) != 0});
              }
              if (on_key_down) on_key_down();
            }
            return 0;
          }),
          0, 0);
      installed.set_value(hook.has_value());
    }));
    ASSERT_TRUE(installed.get_future().get());
  }
  std::vector<SeenKey> typed() {
    std::lock_guard lock(mutex_);
    return typed_;
  }

  testing::TempDir root_;
  testing::LogCapture log_;
  os::Desktop desktop_{root_.path(), os::ClockMode::kRealTime};
  std::unique_ptr<testing::X11Session> session_;
  std::unique_ptr<os::X11Driver> driver_;
  std::optional<platform::MessageThread> thread_;
  std::shared_ptr<platform::ClipboardService> service_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ClipboardSnapshot> snapshots_;
  std::size_t no_snapshots_ = 0, reads_taken_ = 0, snapshot_taken_ = 0;
  int files_ = 0;
  std::atomic<int> presses_{0};
  std::filesystem::path editor_output_;
  std::vector<SeenKey> typed_;
};

TEST_F(X11DesktopTest, XclipsCopyIsReadAsTextCopiedByXclip) {
  const pid_t xclip = xclip_copies("hello from xclip");
  ASSERT_GT(xclip, 0);
  auto read = next_read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, "hello from xclip");
  ASSERT_TRUE(read->source_app);
  EXPECT_EQ(read->source_app->process_name, "xclip");
  EXPECT_EQ(read->source_app->process_id, static_cast<std::uint32_t>(xclip));
  EXPECT_FALSE(read->own_write);
}

TEST_F(X11DesktopTest, AGtkProgramsCopyKeepsEveryFormatAndStillPastesAfterItExits) {
  const auto input = session_->folder() / "copier-input";
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  // The fifo's one writer, held open until the copier is to exit.
  const int stdin_of_copier = open(input.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(stdin_of_copier, 0);
  const pid_t copier = session_->spawn({QM_X11_GTK_COPIER, "copy"}, input);
  ASSERT_GT(copier, 0);
  auto read = next_read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, "rich text");
  ASSERT_TRUE(read->rich && read->rich->html);
  EXPECT_NE(as_text(*read->rich->html).find("<b>rich</b> text"), std::string_view::npos);
  ASSERT_TRUE(read->picture);
  EXPECT_EQ(read->picture->width, 4u);
  EXPECT_EQ(read->picture->height, 3u);
  ASSERT_TRUE(read->source_app);
  EXPECT_EQ(read->source_app->process_name, "x11-gtk-copier");

  close(stdin_of_copier);
  EXPECT_EQ(session_->wait_for_exit(copier, kBound), 0);
  EXPECT_TRUE(log_.contains("the program owns the clipboard: its owner handed it over on exit"));
  EXPECT_EQ(xclip_pastes("text/html"), "<b>rich</b> text");
  EXPECT_EQ(xclip_pastes("UTF8_STRING"), "rich text");
  auto png = xclip_pastes("image/png");
  ASSERT_TRUE(png);
  EXPECT_TRUE(png->starts_with("\x89PNG"));
}

TEST_F(X11DesktopTest, TheProgramsWritesAreServedToXProgramsWholeAndIncrementally) {
  struct Row {
    const char* what;
    std::string text;
  };
  const Row rows[] = {
      {"a short text", "from the program"},
      {"a text larger than one request", std::string(3 * 1'048'576, 'q') + "end"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(service_->write_clipboard_text(row.text, OptOutMode{}));
    EXPECT_TRUE(wait_until([&] { return xclip_pastes() == row.text; })) << "xclip never pasted the program's text";
  }
  auto targets = xclip_pastes("TARGETS");
  ASSERT_TRUE(targets);
  EXPECT_NE(targets->find("UTF8_STRING"), std::string::npos);
  EXPECT_NE(targets->find("text/plain;charset=utf-8"), std::string::npos);
}

TEST_F(X11DesktopTest, AMultipleRequestIsServedTargetByTargetAndARefusedOneIsMarked) {
  ASSERT_TRUE(service_->write_clipboard_text("several at once", OptOutMode{}));
  ASSERT_TRUE(wait_until([&] { return xclip_pastes() == "several at once"; }));
  auto answer = testing::convert_multiple(session_->display(), {"UTF8_STRING", "image/png", "text/plain;charset=utf-8"});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->size(), 3u);
  EXPECT_EQ((*answer)[0], "several at once");
  EXPECT_FALSE((*answer)[1]);
  EXPECT_EQ((*answer)[2], "several at once");
}

TEST_F(X11DesktopTest, AConcealedCopyIsNeitherReadNorStored) {
  auto secret = owner({{"x-kde-passwordManagerHint", Answer::kServe, to_bytes("secret")},
                       {"UTF8_STRING", Answer::kServe, to_bytes("hunter2")}});
  ASSERT_TRUE(secret);
  EXPECT_FALSE(next_read());
  for (const std::string& target : secret->asked()) EXPECT_NE(target, "UTF8_STRING");
  EXPECT_TRUE(log_.contains("a copy marked secret was noticed; its content is not read"));
}

TEST_F(X11DesktopTest, OwnersThatLieOrDieCostOneLoggedFailureOfThatCopy) {
  const Bytes kGood = to_bytes("the good part");
  struct Row {
    const char* what;
    ScriptedTarget bad;
    std::string log;
  };
  const Row rows[] = {
      {"html named, then refused", {"text/html", Answer::kRefuse, {}}, "the copy's target text/html was left out: the owner refused it"},
      {"an owner that never answers", {"text/html", Answer::kSilent, {}}, "the copy's target text/html was left out: the owner did not answer within 300 ms"},
      {"an incremental transfer that never ends", {"text/html", Answer::kEndlessChunks, {}},
       "the copy's target text/html was left out: the incremental transfer grew past the 1048576 bytes read"},
      {"a PNG that is not one", {"image/png", Answer::kServe, to_bytes("GIF89a not a png")},
       "the copy's target image/png was left out: the bytes are not a PNG"},
      {"a 200 MB offer", {"image/png", Answer::kHugeOffer, {}, true, 200'000'000},
       "the copy's target image/png was left out: it offers 200000000 bytes, more than the 67108864 read"},
      {"a file list of relative paths", {"text/uri-list", Answer::kServe, to_bytes("docs/a.txt\r\nfile:relative\r\n")},
       "the copy's target text/uri-list was left out: the list names no local file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto liar = owner({{"UTF8_STRING", Answer::kServe, kGood}, row.bad});
    ASSERT_TRUE(liar);
    auto read = next_read();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "the good part");
    EXPECT_FALSE(read->picture);
    EXPECT_FALSE(read->files);
    EXPECT_TRUE(log_.contains(row.log));
  }
  EXPECT_TRUE(driver_->running());
}

TEST_F(X11DesktopTest, AFileListKeepsItsLocalAbsolutePathsOnly) {
  auto files = owner({{"text/uri-list", Answer::kServe,
                       to_bytes("# a comment\r\nfile:///home/user/My%20File.txt\r\nrelative/path\r\nhttp://example.org/x\r\n")}});
  ASSERT_TRUE(files);
  auto read = next_read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->files, (std::vector<std::string>{"/home/user/My File.txt"}));
  EXPECT_TRUE(log_.contains("the copy's file list named 2 entries that are not local absolute paths"));
}

// 200,000 entries, 4 MB: read one name at a time, such a list once held every later copy for
// minutes. It takes the first 100,000, and the next copy is read at once after it.
TEST_F(X11DesktopTest, ALongFileListTakesItsBoundAndTheNextCopyIsReadAfterIt) {
  std::string list;
  for (int i = 0; i < 200'000; ++i) list += "file:///t/" + std::to_string(i) + "\r\n";
  // Whole, not in INCR chunks: the capture is under test here, and 1,000 chunks of the scripted
  // owner's 4 KiB would race the driver's transfer limit on a loaded machine.
  auto files = owner({{"text/uri-list", Answer::kServe, to_bytes(list)}});
  ASSERT_TRUE(files);
  auto read = next_read();
  ASSERT_TRUE(read && read->files);
  ASSERT_EQ(read->files->size(), platform::kFileListLimit);
  EXPECT_EQ(read->files->back(), "/t/99999");
  EXPECT_TRUE(log_.contains("the clipboard's file list holds 200000 entries; the first 100000 are taken"));
  ASSERT_GT(xclip_copies("after the long list"), 0);
  read = next_read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, "after the long list");
}

// A raw NUL would split the path in two in the desktop's file block: such a line is refused.
TEST_F(X11DesktopTest, AFileListLineWithARawNulOrControlByteIsRefused) {
  using namespace std::string_literals;
  auto files = owner({{"text/uri-list", Answer::kServe, to_bytes("file:///safe\0/etc/shadow\r\nfile:///t\x01x\r\nfile:///ok\r\n"s)}});
  ASSERT_TRUE(files);
  auto read = next_read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->files, (std::vector<std::string>{"/ok"}));
  EXPECT_TRUE(log_.contains("the copy's file list named 2 entries that are not local absolute paths"));
}

TEST_F(X11DesktopTest, AnOwnerThatDiesMidTransferCostsThatCopyOnlyAndTheNextCopyIsRead) {
  auto dying = owner({{"UTF8_STRING", Answer::kDie, {}}});
  ASSERT_TRUE(dying);
  ASSERT_TRUE(wait_until([&] { return !dying->alive(); }));
  ASSERT_TRUE(wait_until([&] { return log_.contains("the copy's target UTF8_STRING was left out"); }));
  ASSERT_GT(xclip_copies("after the dead one"), 0);
  std::optional<ClipboardSnapshot> read;
  ASSERT_TRUE(wait_until([&] {
    read = next_read();
    return read.has_value();
  }));
  EXPECT_EQ(read->text, "after the dead one");
}

TEST_F(X11DesktopTest, AnOwnerThatGoesAwayLeavesItsCopyOnTheClipboard) {
  const pid_t xclip = xclip_copies("still here");
  ASSERT_GT(xclip, 0);
  ASSERT_TRUE(next_read());
  session_->end(xclip);
  EXPECT_TRUE(wait_until([&] { return xclip_pastes() == "still here"; }));
}

TEST_F(X11DesktopTest, TheActiveWindowIsTheDesktopsForeground) {
  const pid_t editor = session_->spawn({QM_X11_GTK_COPIER, "edit"});
  ASSERT_GT(editor, 0);
  EXPECT_TRUE(wait_until([&] {
    const os::Hwnd front = desktop_.windows().get_foreground_window();
    return front != 0 && desktop_.windows().get_window_thread_process_id(front).process_id == static_cast<std::uint32_t>(editor);
  })) << "the editor's window never became the foreground";
  const os::Hwnd front = desktop_.windows().get_foreground_window();
  EXPECT_EQ(desktop_.windows().get_window_text(front).value_or(""), "x11 test editor");
  EXPECT_EQ(desktop_.windows().get_class_name(front).value_or(""), "X11-gtk-copier");
}

TEST_F(X11DesktopTest, ADisplayThatGoesAwayStopsTheDriverCleanly) {
  session_->end_server();
  EXPECT_TRUE(wait_until([&] { return !driver_->running(); }));
  EXPECT_TRUE(log_.contains("the X display went away; the X11 desktop driver stopped"));
}

TEST_F(X11DesktopTest, TheHotkeyIsGrabbedWithItsLockVariantsAndEachPressReachesTheProgram) {
  auto slot = hotkey_slot(desktop_, *thread_);
  ASSERT_EQ(slot->hotkey_set_binding({"K", kModCtrl | kModAlt}), platform::HotkeyOutcome::Registered);
  struct Row {
    const char* what;
    std::vector<std::string> before;
  };
  const Row rows[] = {
      {"no lock", {}},
      {"with Num Lock on", {"Num_Lock"}},
      {"with Caps Lock on as well", {"Caps_Lock"}},
  };
  int expected = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& key : row.before) ASSERT_TRUE(session_->output_of({"xdotool", "key", key}));
    ASSERT_TRUE(session_->output_of({"xdotool", "key", "ctrl+alt+k"}));
    ++expected;
    EXPECT_TRUE(wait_until([&] { return presses_ == expected; })) << presses_ << " presses";
  }
  slot.reset();
  // Let go of, the chord is another program's to take again.
  ASSERT_TRUE(wait_until([&] { return !desktop_.input().chord_registered(os::kModControlKey | os::kModAltKey, 'K'); }));
  const auto grabbed = session_->folder() / "grab-after";
  const pid_t other = session_->spawn({QM_X11_GTK_COPIER, "grab", "k", "0x0C"}, {}, grabbed);
  ASSERT_TRUE(wait_until([&] { return !file_text(grabbed).empty(); }));
  EXPECT_EQ(file_text(grabbed), "grabbed\n");
  session_->end(other);
}

TEST_F(X11DesktopTest, AChordAnotherClientHoldsIsALoggedConflictAndNoVariantStaysTaken) {
  // Control and Alt, with Num Lock's bit (Mod2 on this server): only that one variant is taken.
  const auto held = session_->folder() / "grab-held";
  const pid_t other = session_->spawn({QM_X11_GTK_COPIER, "grab", "k", "0x1C"}, {}, held);
  ASSERT_TRUE(wait_until([&] { return file_text(held) == "grabbed\n"; }));
  auto slot = hotkey_slot(desktop_, *thread_);
  EXPECT_EQ(slot->hotkey_set_binding({"K", kModCtrl | kModAlt}), platform::HotkeyOutcome::Conflict);
  EXPECT_TRUE(log_.contains("RegisterHotKey for Ctrl+Alt+K failed with Win32 error 1409: Conflict"));
  session_->end(other);
  // The variants the program took before the refusal were given back.
  const auto plain = session_->folder() / "grab-plain";
  const pid_t after = session_->spawn({QM_X11_GTK_COPIER, "grab", "k", "0x0C"}, {}, plain);
  ASSERT_TRUE(wait_until([&] { return !file_text(plain).empty(); }));
  EXPECT_EQ(file_text(plain), "grabbed\n");
  session_->end(after);
}

TEST_F(X11DesktopTest, ASecondInstanceOfTheProgramMakesTheChordALoggedConflict) {
  testing::TempDir other_root;
  os::Desktop other(other_root.path(), os::ClockMode::kRealTime);
  auto other_driver = os::X11Driver::start(other, {.display_name = session_->display(), .request_timeout = kRequestTimeout, .on_owner_notice = {}});
  ASSERT_TRUE(other_driver);
  auto other_thread = platform::spawn_message_thread(other.threads(), other.windows(), "quillmere-message-thread", false);
  ASSERT_TRUE(other_thread);
  {
    auto first = hotkey_slot(other, *other_thread);
    ASSERT_EQ(first->hotkey_set_binding({"Space", kModCtrl | kModShift}), platform::HotkeyOutcome::Registered);
    auto second = hotkey_slot(desktop_, *thread_);
    EXPECT_EQ(second->hotkey_set_binding({"Space", kModCtrl | kModShift}), platform::HotkeyOutcome::Conflict);
    EXPECT_TRUE(log_.contains("RegisterHotKey for Ctrl+Shift+Space failed with Win32 error 1409: Conflict"));
  }
  platform::stop_message_thread(*other_thread);
}

// A key that comes while the driver still hands the desktop an earlier one (the watch is slow to
// answer) is read off the record connection in passing; it is handed on too, not left until the
// next key.
TEST_F(X11DesktopTest, TheTypingWatchSeesTypedKeysThatStillReachTheEditor) {
  ASSERT_GT(start_editor(), 0);
  std::atomic<bool> first_seen{false};
  watch_typing([&] {
    // The watch answers its first key only once the editor has the second.
    if (!first_seen.exchange(true)) wait_until([&] { return editor_text() == "ab"; }, kBound);
  });
  // The system waits for the watch longer than this test holds it.
  desktop_.input().set_hook_timeout(2 * kBound);
  ASSERT_TRUE(session_->output_of({"xdotool", "type", "a"}));
  ASSERT_TRUE(wait_until([&] { return first_seen.load(); }, kBound)) << "the watch saw no key";
  ASSERT_TRUE(session_->output_of({"xdotool", "type", "b"}));
  EXPECT_TRUE(wait_until([&] { return editor_text() == "ab"; })) << editor_text();
  EXPECT_TRUE(wait_until([&] { return typed().size() >= 2; }, kBound)) << typed().size() << " keys seen";
  std::vector<std::uint32_t> vks;
  for (const SeenKey& k : typed()) {
    vks.push_back(k.vk);
    EXPECT_FALSE(k.injected);
  }
  EXPECT_EQ(vks, (std::vector<std::uint32_t>{'A', 'B'}));
}

TEST_F(X11DesktopTest, TheProgramsSyntheticPasteChordPastesIntoTheFocusedProgramAndIsSeenOnce) {
  ASSERT_GT(start_editor(), 0);
  watch_typing();
  ASSERT_TRUE(service_->write_clipboard_text("pasted by the program", OptOutMode{}));
  ASSERT_TRUE(wait_until([&] { return xclip_pastes() == "pasted by the program"; }));
  auto key = [](std::uint16_t vk, bool up) {
    return os::InputRecord(os::KeyboardInput{.vk = vk, .scan = 0, .flags = up ? os::kKeyeventfKeyUp : 0u, .time = 0, .extra_info = 0});
  };
  const os::InputRecord chord[] = {key(os::kVkLControl, false), key('V', false), key('V', true), key(os::kVkLControl, true)};
  EXPECT_EQ(desktop_.input().send_input(chord, os::kInputRecordSize), 4u);
  EXPECT_TRUE(wait_until([&] { return editor_text() == "pasted by the program"; })) << editor_text();
  // The record extension shows the synthetic keys too; the desktop saw them once, as injected.
  std::vector<SeenKey> seen = typed();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].injected && seen[1].injected);
  EXPECT_EQ(seen[1].vk, 'V');
}

}  // namespace
}  // namespace qm
