#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "core/pictures/encode_png.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/x11/x11_driver.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/clipboard/clipboard_service.h"
#include "platform/foreground/foreground_apps.h"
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

}  // namespace
}  // namespace qm
