#include "platform/clipboard/clipboard_service.h"

#include <mutex>

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "core/pictures/encode_png.h"
#include "os/simulated/desktop.h"
#include "os/desktop_clock.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_locale.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "platform/clipboard/clipboard_listener.h"
#include "platform/clipboard/clipboard_listener_state.h"
#include "platform/clipboard/clipboard_reading.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "testing/log_capture.h"

namespace qm::platform {
namespace {

using std::chrono::milliseconds;
using spdlog::level::debug;
using spdlog::level::info;
using spdlog::level::warn;

constexpr std::uint32_t kNotepadPid = 4242;
constexpr std::uint32_t kSvchostPid = 888;
constexpr std::uint32_t kBrowserPid = 5151;

// The program's clipboard service on its message thread, with the desktop around it: other
// programs copy, hold the clipboard, and the user works in windows in front.
class ClipboardServiceTest : public ::testing::Test {
 protected:
  // Another program runs from this executable.
  void start_program(std::uint32_t process_id, std::string image_path) {
    os::ProgramStart program;
    program.image_path = std::move(image_path);
    program.process_id = process_id;
    desktop_.processes().start_program(program);
  }
  void SetUp() override {
    auto thread = spawn_message_thread(desktop_.threads(), desktop_.windows(), "quillmere-message-thread", false);
    ASSERT_TRUE(thread);
    thread_.emplace(std::move(*thread));
    start_program(kNotepadPid, "C:\\Windows\\notepad.exe");
    start_program(kSvchostPid, "C:\\Windows\\System32\\svchost.exe");
    start_program(kBrowserPid, "C:\\Program Files\\Browser\\browser.exe");
    notepad_ = window(kNotepadPid, "Notepad");
    auto apps = std::make_shared<ForegroundAppFacts>(
        std::make_shared<ForegroundApps>(desktop_.processes(), desktop_.windows()), desktop_.windows());
    service_ = ClipboardService::create(*thread_, apps, system());
    service_->set_no_snapshot_handler([this](bool empty) {
      std::lock_guard lock(mutex_);
      empties_.push_back(empty);
    });
    ASSERT_TRUE(service_->start_clipboard_listener([this](ClipboardSnapshot s) {
      std::lock_guard lock(mutex_);
      snapshots_.push_back(std::move(s));
    }));
  }
  void TearDown() override {
    service_.reset();
    if (thread_) stop_message_thread(*thread_);
  }

  ClipboardSystem system() {
    return {desktop_.clipboard(), desktop_.windows(), desktop_.threads(), desktop_.clock()};
  }
  os::Hwnd window(std::uint32_t pid, std::string title) {
    return desktop_.windows().create_foreign_window({.process_id = pid, .class_name = "App", .title = std::move(title)});
  }
  os::SimulatedClipboard& clipboard() { return desktop_.clipboard(); }
  void settle() { ASSERT_TRUE(desktop_.windows().wait_until_idle()); }
  // What was posted before is handled first, so timers it sets count from now.
  void advance(int ms) {
    settle();
    desktop_.clock().advance(milliseconds(ms));
    settle();
  }
  std::vector<ClipboardSnapshot> snapshots() {
    std::lock_guard lock(mutex_);
    return snapshots_;
  }
  std::vector<bool> empties() {
    std::lock_guard lock(mutex_);
    return empties_;
  }
  std::uint32_t format(std::string_view name) { return clipboard().register_clipboard_format(name); }

  testing::LogCapture log_;
  os::Desktop desktop_;
  std::optional<MessageThread> thread_;
  std::shared_ptr<ClipboardService> service_;
  os::Hwnd notepad_ = 0;
  std::mutex mutex_;
  std::vector<ClipboardSnapshot> snapshots_;
  std::vector<bool> empties_;
};

TEST_F(ClipboardServiceTest, ProgramCopiesAndOneChangeIsReadAfterTheDebounceThoughThreeNotificationsArrive) {
  desktop_.windows().user_activates(notepad_);
  ASSERT_TRUE(clipboard().copy({notepad_,
                                {os::unicode_text_data("Hello"),
                                 os::html_data("<b>Hello</b>", "https://example.org/"),
                                 os::rtf_data("{\\rtf1 Hello}")},
                                3}));
  settle();
  advance(119);
  EXPECT_TRUE(snapshots().empty());
  advance(1);
  auto read = snapshots();
  ASSERT_EQ(read.size(), 1u);
  const ClipboardSnapshot& s = read[0];
  EXPECT_EQ(s.text, "Hello");
  ASSERT_TRUE(s.rich && s.rich->html && s.rich->rtf);
  EXPECT_EQ(*s.rich->html, os::html_clipboard_format("<b>Hello</b>", "https://example.org/"));
  ASSERT_TRUE(s.source_app);
  EXPECT_EQ(s.source_app->process_name, "notepad");
  EXPECT_EQ(s.sequence, clipboard().get_clipboard_sequence_number());
  EXPECT_FALSE(s.own_write);
  EXPECT_TRUE(s.history_allowed && s.cloud_allowed);
  EXPECT_EQ(s.formats, (std::vector<std::string>{"CF_UNICODETEXT", "HTML Format", "Rich Text Format", "CF_LOCALE",
                                                 "CF_TEXT", "CF_OEMTEXT"}));
  advance(500);
  EXPECT_EQ(snapshots().size(), 1u);
}

TEST_F(ClipboardServiceTest, BurstIsReadOnce120MsAfterItsLastNotificationWithThatNotificationsOwner) {
  const os::Hwnd browser = window(kBrowserPid, "Browser");
  ASSERT_TRUE(clipboard().copy({notepad_, {os::unicode_text_data("one")}}));
  advance(50);
  ASSERT_TRUE(clipboard().copy({notepad_, {os::unicode_text_data("two")}}));
  advance(50);
  ASSERT_TRUE(clipboard().copy({browser, {os::unicode_text_data("three")}}));
  settle();
  advance(119);
  EXPECT_TRUE(snapshots().empty());
  advance(1);
  auto read = snapshots();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].text, "three");
  EXPECT_EQ(read[0].source_app->process_name, "browser");
}

TEST_F(ClipboardServiceTest, NotificationWithTheLastSeenSequenceChangesNothing) {
  ASSERT_TRUE(clipboard().copy({notepad_, {os::unicode_text_data("a")}}));
  advance(120);
  ASSERT_EQ(snapshots().size(), 1u);
  ASSERT_TRUE(desktop_.windows().post_message(thread_->hwnd(), os::kWmClipboardUpdate, 0, 0));
  advance(500);
  EXPECT_EQ(snapshots().size(), 1u);
}

TEST_F(ClipboardServiceTest, TimerOfAnotherIdOrAfterTheStateWentLeavesThePendingReadAlone) {
  ASSERT_TRUE(clipboard().copy({notepad_, {os::unicode_text_data("a")}}));
  settle();
  std::weak_ptr<ClipboardListenerState> weak = service_->state();
  ASSERT_TRUE(call_and_wait(*thread_, [&] { on_clipboard_timer(weak, 2); }));
  ASSERT_TRUE(call_and_wait(*thread_, [&] { on_clipboard_timer(std::weak_ptr<ClipboardListenerState>(), 1); }));
  EXPECT_TRUE(snapshots().empty());
  ASSERT_TRUE(call_and_wait(*thread_, [&] { on_clipboard_timer(weak, kDebounceTimerId); }));
  EXPECT_EQ(snapshots().size(), 1u);
}

TEST_F(ClipboardServiceTest, HeldClipboardIsRetriedOnTheLadderUntilItIsFree) {
  ASSERT_TRUE(clipboard().copy({notepad_, {os::unicode_text_data("held")}}));
  settle();
  const std::uint64_t start = desktop_.clock().tick_count64();
  clipboard().hold_open(window(kNotepadPid, "other"), milliseconds(300));
  advance(120);
  ASSERT_EQ(snapshots().size(), 1u);
  // Opened at 120 ms, held until 300 ms: refused at 120, 140, 190 and 290, free at 490.
  auto attempts = clipboard().open_attempts();
  std::vector<std::uint64_t> since;
  for (auto tick : attempts) since.push_back(tick - start);
  EXPECT_EQ(since, (std::vector<std::uint64_t>{120, 140, 190, 290, 490}));
  EXPECT_TRUE(log_.has(debug, "clipboard busy; retry 4/5 in 200 ms"));
  EXPECT_FALSE(log_.contains("retry 5/5"));
}

TEST_F(ClipboardServiceTest, ClipboardHeldThroughSixAttemptsIsBusy) {
  clipboard().hold_open(window(kNotepadPid, "other"), milliseconds(1000));
  const std::uint64_t start = desktop_.clock().tick_count64();
  auto read = service_->read_clipboard_on_thread();
  ASSERT_FALSE(read);
  EXPECT_EQ(platform_error_text(read.error()), "clipboard is busy");
  EXPECT_EQ(desktop_.clock().tick_count64() - start, 770u);
  const std::pair<int, int> retries[] = {{1, 20}, {2, 50}, {3, 100}, {4, 200}, {5, 400}};
  for (auto [n, ms] : retries) EXPECT_TRUE(log_.has(debug, fmt::format("clipboard busy; retry {}/5 in {} ms", n, ms)));
  EXPECT_EQ(clipboard().open_attempts().size(), 6u);
}

TEST_F(ClipboardServiceTest, OwnWriteIsRecognisedAndNotReadBackAsANewCopy) {
  ASSERT_TRUE(service_->write_clipboard_text("pasted", OptOutMode::None));
  advance(120);
  auto read = snapshots();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].text, "pasted");
  EXPECT_TRUE(read[0].own_write);
  EXPECT_TRUE(log_.contains("own clipboard write"));
  EXPECT_TRUE(log_.contains("clipboard written by Quillmere (sequences"));
}

TEST_F(ClipboardServiceTest, OwnContentBroughtBackByAnotherProgramIsOwnForTenSeconds) {
  ASSERT_TRUE(service_->write_clipboard_text("pasted", OptOutMode::None));
  advance(120);
  ASSERT_TRUE(clipboard().copy({notepad_, {os::unicode_text_data("pasted")}}));
  advance(120);
  advance(10'000);
  ASSERT_TRUE(clipboard().copy({notepad_, {os::unicode_text_data("pasted")}}));
  advance(120);
  auto read = snapshots();
  ASSERT_EQ(read.size(), 3u);
  EXPECT_TRUE(read[1].own_write);
  EXPECT_TRUE(log_.has(info, fmt::format("clipboard sequence {} brings back Quillmere's own write", read[1].sequence)));
  EXPECT_FALSE(read[2].own_write);
  EXPECT_TRUE(log_.contains(fmt::format("clipboard sequence {} (announced {}) is no own write: ", read[2].sequence,
                                        read[2].sequence)));
  EXPECT_TRUE(log_.contains("ms before, text: too old"));
}

TEST_F(ClipboardServiceTest, ClipboardEmptiedByAnotherProgramGivesNoSnapshotAndTellsItIsEmpty) {
  ASSERT_TRUE(clipboard().empty_by(notepad_));
  advance(120);
  EXPECT_TRUE(snapshots().empty());
  EXPECT_EQ(empties(), std::vector<bool>{true});
  ASSERT_TRUE(clipboard().copy({notepad_, {os::marker_data("Some Private Format")}}));
  advance(120);
  EXPECT_EQ(empties(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(log_.contains("carries no text, files or image; formats: [\"Some Private Format\"]"));
}

TEST_F(ClipboardServiceTest, DebounceTimerThatCannotStartReadsAtOnce) {
  desktop_.windows().set_timer_failure(os::kErrorNotEnoughQuota);
  ASSERT_TRUE(clipboard().copy({notepad_, {os::unicode_text_data("now")}}));
  settle();
  EXPECT_EQ(snapshots().size(), 1u);
  EXPECT_TRUE(log_.has(warn, "clipboard debounce timer could not be started: SetTimer: Win32 error 0x718"));
}

TEST_F(ClipboardServiceTest, OwnerThatDiedOrBelongsToTheSystemGivesWayToTheWindowInFront) {
  const os::Hwnd browser = window(kBrowserPid, "Browser");
  desktop_.windows().user_activates(browser);
  const os::Hwnd gone = window(kNotepadPid, "closing");
  ASSERT_TRUE(clipboard().copy({gone, {os::unicode_text_data("a")}}));
  settle();
  desktop_.windows().destroy_foreign_window(gone);
  advance(120);
  ASSERT_TRUE(clipboard().copy({window(kSvchostPid, "service"), {os::unicode_text_data("b")}}));
  advance(120);
  auto read = snapshots();
  ASSERT_EQ(read.size(), 2u);
  for (const auto& s : read) {
    ASSERT_TRUE(s.source_app);
    EXPECT_EQ(s.source_app->process_name, "browser");
  }
}

TEST_F(ClipboardServiceTest, ReadTakesTheSafeFormsOfWhatOtherProgramsLeave) {
  const Bytes dib = [] {
    Bytes b(40 + 4, 0);
    const std::uint32_t fields[] = {40, 1, 1, 1u | 32u << 16, 0};
    std::memcpy(b.data(), fields, sizeof fields);
    b[40] = 0x30, b[41] = 0x20, b[42] = 0x10;
    return b;
  }();
  os::ClipboardData long_html = os::html_data(std::string(2'000'000, 'x'));
  os::ClipboardData short_flag = os::flag_data("CanUploadToCloudClipboard", 0);
  short_flag.bytes.resize(2);
  ASSERT_TRUE(clipboard().copy({notepad_,
                                {os::unicode_text_data("text"), long_html, os::png_data(to_bytes("not a png")),
                                 os::dibv5_data(dib), os::flag_data("CanIncludeInClipboardHistory", 0), short_flag,
                                 {0x0200, "", to_bytes("private"), 0}}}));
  advance(120);
  auto read = snapshots();
  ASSERT_EQ(read.size(), 1u);
  const ClipboardSnapshot& s = read[0];
  EXPECT_FALSE(s.rich);
  EXPECT_TRUE(log_.has(debug, fmt::format("clipboard HTML Format left out: {} bytes", long_html.bytes.size())));
  ASSERT_TRUE(s.picture);
  EXPECT_EQ(s.picture->width, 1u);
  EXPECT_TRUE(log_.has(debug, "clipboard PNG format could not be decoded; falling back to the bitmap"));
  EXPECT_FALSE(s.history_allowed);
  EXPECT_TRUE(log_.has(info, "clipboard format CanIncludeInClipboardHistory blocks history"));
  EXPECT_TRUE(s.cloud_allowed);
  EXPECT_TRUE(log_.has(info, "clipboard format CanUploadToCloudClipboard holds 2 bytes, too short for its flag; taken as allowed"));
  EXPECT_NE(std::find(s.formats.begin(), s.formats.end(), "Format512"), s.formats.end());
}

TEST_F(ClipboardServiceTest, LyingBlocksAreReadNoFurtherThanTheyReach) {
  struct Row {
    const char* name;
    std::vector<os::ClipboardData> formats;
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> files;
  };
  os::ClipboardData unterminated{os::kCfUnicodeText, "", utf16le_bytes(u"abc"), 0};
  os::ClipboardData padded = os::unicode_text_data("ab");
  padded.block_size = 4096;
  Bytes far_list = os::dropfiles_block({"C:\\x"}, true);
  far_list[0] = 0xFF;  // the list would start far past the block
  Bytes cut_list = os::dropfiles_block({"C:\\a", "C:\\bb"}, true);
  cut_list.resize(cut_list.size() - 6);  // the second name loses its last unit and its zero
  const Row rows[] = {
      {"text without its zero", {unterminated}, "abc", std::nullopt},
      {"block larger than its text", {padded}, "ab", std::nullopt},
      {"file list starting past the block", {{os::kCfHdrop, "", far_list, 0}, os::unicode_text_data("t")}, "t", std::nullopt},
      {"file list cut short", {{os::kCfHdrop, "", cut_list, 0}}, std::nullopt, std::vector<std::string>{"C:\\a", "C:\\b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(clipboard().copy({notepad_, row.formats}));
    auto read = service_->read_clipboard_on_thread();
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->text, row.text);
    EXPECT_EQ((*read)->files, row.files);
  }
}

// Paths "/f/0", "/f/1", ... as a program copies them.
std::vector<std::string> numbered_paths(std::size_t count) {
  std::vector<std::string> paths;
  paths.reserve(count);
  for (std::size_t i = 0; i < count; ++i) paths.push_back("/f/" + std::to_string(i));
  return paths;
}

TEST_F(ClipboardServiceTest, LongFileListTakesItsBoundAndTheNextCopyIsCapturedAfterIt) {
  // Twice the bound: read one name at a time, this once took minutes and held every later copy.
  const std::vector<std::string> listed = numbered_paths(2 * std::size_t{kFileListLimit});
  ASSERT_TRUE(clipboard().copy({notepad_, {os::files_data(listed)}}));
  advance(120);
  ASSERT_TRUE(clipboard().copy({notepad_, {os::unicode_text_data("next")}}));
  advance(120);
  auto read = snapshots();
  ASSERT_EQ(read.size(), 2u);
  ASSERT_TRUE(read[0].files);
  ASSERT_EQ(read[0].files->size(), kFileListLimit);
  EXPECT_EQ(read[0].files->back(), listed[kFileListLimit - 1]);
  EXPECT_TRUE(log_.has(warn, "the clipboard's file list holds 200000 entries; the first 100000 are taken and the rest "
                             "refused"));
  EXPECT_EQ(read[1].text, "next");
}

TEST_F(ClipboardServiceTest, StopDuringAFileListLeavesItUnreadAndReportsNothing) {
  ASSERT_TRUE(clipboard().copy({notepad_, {os::files_data(numbered_paths(5'000))}}));
  settle();
  std::shared_ptr<ClipboardListenerState> state = service_->state();
  // The stop's flag as it lands while the read is under way: past the listening check.
  ASSERT_TRUE(call_and_wait(*thread_, [&] {
    state->stopping = true;
    on_clipboard_timer(state, kDebounceTimerId);
  }));
  EXPECT_TRUE(snapshots().empty());
  EXPECT_TRUE(empties().empty());
  EXPECT_TRUE(log_.has(info, fmt::format("clipboard sequence {} was left unread: the listener is stopping",
                                         clipboard().get_clipboard_sequence_number())));
  // Started again, the listener reads whole lists.
  ASSERT_TRUE(service_->start_clipboard_listener([this](ClipboardSnapshot s) {
    std::lock_guard lock(mutex_);
    snapshots_.push_back(std::move(s));
  }));
  auto read = service_->read_clipboard_on_thread();
  ASSERT_TRUE(read && *read && (*read)->files);
  EXPECT_EQ((*read)->files->size(), 5'000u);
}

TEST_F(ClipboardServiceTest, TextReadWithOnlyAPictureGivesNothing) {
  auto png = encode_png(1, 1, Bytes{1, 2, 3, 255});
  ASSERT_TRUE(clipboard().copy({notepad_, {os::png_data(*png)}}));
  auto text = service_->read_clipboard_text();
  ASSERT_TRUE(text);
  EXPECT_FALSE(*text);
  auto full = service_->read_clipboard_on_thread();
  ASSERT_TRUE(full && *full && (*full)->picture);
  EXPECT_EQ((*full)->picture->png, *png);
}

TEST_F(ClipboardServiceTest, WritesLayTheirFormatsOutInOrder) {
  const Bytes zero4(4, 0);
  ASSERT_TRUE(service_->write_clipboard_text("hi", OptOutMode::HistoryAndCloud));
  EXPECT_EQ(clipboard().set_formats(), (std::vector<std::uint32_t>{format("CanIncludeInClipboardHistory"),
                                                                   format("CanUploadToCloudClipboard"),
                                                                   os::kCfUnicodeText}));
  EXPECT_EQ(clipboard().block_of(format("CanIncludeInClipboardHistory")), zero4);
  EXPECT_EQ(clipboard().block_of(format("CanUploadToCloudClipboard")), zero4);

  ASSERT_TRUE(service_->write_clipboard_text("", static_cast<OptOutMode>(7)));  // any other value: cloud only
  EXPECT_EQ(clipboard().set_formats(), (std::vector<std::uint32_t>{format("CanUploadToCloudClipboard"), os::kCfUnicodeText}));
  EXPECT_EQ(clipboard().block_of(os::kCfUnicodeText), Bytes(2, 0));

  ASSERT_TRUE(service_->write_clipboard_files({"C:\\a.txt", "C:\\b"}, OptOutMode::None));
  EXPECT_EQ(clipboard().block_of(os::kCfHdrop)->size(), 50u);
  ASSERT_TRUE(service_->write_clipboard_files({}, OptOutMode::None));
  EXPECT_EQ(clipboard().block_of(os::kCfHdrop)->size(), 22u);

  ASSERT_TRUE(service_->write_clipboard_rich("r", RichParts{to_bytes("{\\rtf1 r}"), Bytes{}}, OptOutMode::None));
  EXPECT_EQ(clipboard().set_formats(),
            (std::vector<std::uint32_t>{format("Rich Text Format"), format("HTML Format"), os::kCfUnicodeText}));
  EXPECT_EQ(clipboard().block_of(format("HTML Format"))->size(), 1u);  // an empty part is still an item

  auto png = encode_png(1, 1, Bytes{10, 20, 30, 255});
  ASSERT_TRUE(service_->write_clipboard_picture(*png, OptOutMode::None));
  EXPECT_EQ(clipboard().set_formats(), (std::vector<std::uint32_t>{format("PNG"), os::kCfDibV5}));
  EXPECT_EQ(clipboard().block_of(format("PNG")), *png);
  EXPECT_EQ(clipboard().block_of(os::kCfDibV5)->size(), 128u);
  EXPECT_EQ(clipboard().loose_blocks(), 0u);
}

TEST_F(ClipboardServiceTest, RestoringASnapshotCarriesItsMarkersAndLeavesAContentlessOneAlone) {
  ClipboardSnapshot bare;
  bare.formats = {"CF_UNICODETEXT"};
  const std::uint32_t before = clipboard().get_clipboard_sequence_number();
  ASSERT_TRUE(service_->write_clipboard_content(bare));
  EXPECT_EQ(clipboard().get_clipboard_sequence_number(), before);

  ClipboardSnapshot secret;
  secret.formats = {"clipboard viewer ignore", "CF_UNICODETEXT"};
  secret.text = "pw";
  secret.history_allowed = false;
  ASSERT_TRUE(service_->write_clipboard_content(secret));
  EXPECT_EQ(clipboard().set_formats(), (std::vector<std::uint32_t>{format("Clipboard Viewer Ignore"),
                                                                   format("CanIncludeInClipboardHistory"),
                                                                   os::kCfUnicodeText}));
  EXPECT_EQ(clipboard().block_of(format("Clipboard Viewer Ignore"))->size(), 1u);
}

TEST_F(ClipboardServiceTest, FailedWritesSayWhyAndRecordNothing) {
  clipboard().hold_open(notepad_, milliseconds(1000));
  auto busy = service_->write_clipboard_text("x", OptOutMode::None);
  ASSERT_FALSE(busy);
  EXPECT_EQ(platform_error_text(busy.error()), "clipboard is busy");
  advance(1000);

  clipboard().fail_next(os::ClipboardCall::kSetData, os::kErrorNotEnoughMemory);
  auto failed = service_->write_clipboard_text("x", OptOutMode::HistoryAndCloud);
  ASSERT_FALSE(failed);
  EXPECT_EQ(platform_error_text(failed.error()), "SetClipboardData: Win32 error 0x80070008");
  EXPECT_TRUE(clipboard().set_formats().empty());  // the first item failed; the clipboard is empty
  EXPECT_EQ(clipboard().loose_blocks(), 0u);
  EXPECT_EQ(clipboard().get_open_clipboard_window(), 0u);

  auto not_png = service_->write_clipboard_picture(to_bytes("nope"), OptOutMode::None);
  ASSERT_FALSE(not_png);
  EXPECT_TRUE(platform_error_text(not_png.error()).starts_with("PNG could not be decoded: "));
  std::lock_guard lock(service_->state()->own_write_log.mutex);
  EXPECT_TRUE(service_->state()->own_write_log.entries.empty());
}

TEST_F(ClipboardServiceTest, ListenerIsInstalledOnceAndRemovedOnce) {
  ASSERT_TRUE(service_->start_clipboard_listener([](ClipboardSnapshot) {}));
  EXPECT_TRUE(service_->clipboard_listener_active());
  EXPECT_EQ(clipboard().listeners(), std::vector<os::Hwnd>{thread_->hwnd()});
  service_->stop_clipboard_listener();
  EXPECT_FALSE(service_->clipboard_listener_active());
  EXPECT_TRUE(clipboard().listeners().empty());
  EXPECT_TRUE(log_.has(debug, "clipboard listener stopped"));
  const auto lines = log_.lines().size();
  service_->stop_clipboard_listener();
  EXPECT_EQ(log_.lines().size(), lines);
}

TEST_F(ClipboardServiceTest, ListenerThatCannotBeAddedReportsTheCall) {
  service_->stop_clipboard_listener();
  clipboard().fail_next(os::ClipboardCall::kAddListener, os::kErrorAccessDenied);
  auto started = service_->start_clipboard_listener([](ClipboardSnapshot) {});
  ASSERT_FALSE(started);
  EXPECT_EQ(platform_error_text(started.error()), "AddClipboardFormatListener: Win32 error 0x80070005");
  EXPECT_FALSE(service_->clipboard_listener_active());
}

}  // namespace
}  // namespace qm::platform
