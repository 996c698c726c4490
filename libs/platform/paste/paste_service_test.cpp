#include "platform/paste/paste_service.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/clipboard/clipboard_service.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/keyboard_hook/own_input_marker.h"
#include "platform/message_thread/message_thread.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using spdlog::level::debug;
using spdlog::level::info;

constexpr std::uint32_t kPasteTestBack = 0x08;
constexpr std::uint32_t kPasteTestV = 0x56;

// A key event as the test reads it: the key and whether it goes up.
struct PasteStroke {
  std::uint32_t vk = 0;
  bool up = false;
  bool operator==(const PasteStroke&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PasteStroke& s) {
  return out << std::hex << "0x" << s.vk << (s.up ? " up" : " down");
}
constexpr PasteStroke key_down_stroke(std::uint32_t vk) { return {vk, false}; }
constexpr PasteStroke key_up_stroke(std::uint32_t vk) { return {vk, true}; }

// The paste service over the real clipboard service, with an editor of another program that
// pastes at its caret on Ctrl+V, as the user's editor would.
class PasteServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto thread = spawn_message_thread(desktop_.threads(), desktop_.windows(), "quillmere-message-thread", false);
    ASSERT_TRUE(thread);
    thread_.emplace(std::move(*thread));
    auto apps = std::make_shared<ForegroundAppFacts>(
        std::make_shared<ForegroundApps>(desktop_.processes(), desktop_.windows()), desktop_.windows());
    clipboard_ = ClipboardService::create(*thread_, apps,
                                          {desktop_.clipboard(), desktop_.windows(), desktop_.threads(), desktop_.clock()});
    editor_ = program("C:\\Program Files\\Editor\\editor.exe", os::kIntegrityMedium);
    text_ = desktop_.windows().create_foreign_window({.process_id = pid_of(editor_),
                                                      .thread_id = thread_of(editor_),
                                                      .class_name = "Edit",
                                                      .title = "",
                                                      .style = os::kWsVisible | 0x40000000,
                                                      .parent = editor_});
    desktop_.input().paste_on_ctrl_v(text_, [this] { return desktop_.clipboard().text_of_another_program(); });
    desktop_.windows().user_activates(text_);
  }
  void TearDown() override {
    clipboard_.reset();
    if (thread_) stop_message_thread(*thread_);
  }

  os::Hwnd program(std::string image, std::uint32_t integrity) {
    os::ProgramStart start;
    start.image_path = std::move(image);
    start.integrity = integrity;
    const std::uint32_t pid = desktop_.processes().start_program(start);
    return desktop_.windows().create_foreign_window({.process_id = pid, .class_name = "Main", .title = "main"});
  }
  std::uint32_t thread_of(os::Hwnd w) { return desktop_.windows().get_window_thread_process_id(w).thread_id; }
  std::uint32_t pid_of(os::Hwnd w) { return desktop_.windows().get_window_thread_process_id(w).process_id; }
  void other_program_copies(std::string text) {
    ASSERT_TRUE(desktop_.clipboard().copy({.window = editor_, .formats = {os::unicode_text_data(text)}}));
  }
  std::optional<std::string> clipboard_text() { return desktop_.clipboard().text_of_another_program(); }
  std::vector<PasteStroke> strokes() {
    std::vector<PasteStroke> out;
    for (const auto& key : desktop_.input().injected_keys()) {
      EXPECT_EQ(key.extra_info, kOwnInputMarker);
      out.push_back({key.vk, (key.flags & os::kKeyeventfKeyUp) != 0});
    }
    return out;
  }
  // The Ctrl+V batch as the service sends it, without the activation's Alt tap.
  std::vector<PasteStroke> paste_strokes() {
    std::vector<PasteStroke> all = strokes();
    std::erase_if(all, [](const PasteStroke& s) { return s.vk == os::kVkMenu || s.vk == os::kVkUnassignedE8; });
    return all;
  }
  PasteReport paste(std::string text, os::Hwnd target, PasteOptions options = {}) {
    return service_->paste_into_target(paste_content::Text{std::move(text)}, target, options);
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_{env_.os_root()};
  std::optional<MessageThread> thread_;
  std::shared_ptr<ClipboardService> clipboard_;
  std::optional<PasteService> service_;
  os::Hwnd editor_ = 0;
  os::Hwnd text_ = 0;

  void use_service(UrgentFieldReader reader = {}) {
    service_.emplace(clipboard_,
                     PasteSystem{desktop_.windows(), desktop_.input(), desktop_.threads(), desktop_.processes(),
                                 desktop_.clipboard(), desktop_.clock()},
                     std::move(reader));
  }
};

TEST_F(PasteServiceTest, TheEditorInFrontPastesTheClipAndTheEarlierClipboardComesBack) {
  use_service();
  other_program_copies("what the user copied");
  const std::uint64_t before = desktop_.clock().tick_count64();
  EXPECT_EQ(paste("the clip", editor_, {.restore_previous = true}), PasteReport(paste_report::Pasted{true}));
  EXPECT_EQ(desktop_.input().text_pasted(text_), "the clip");
  EXPECT_EQ(clipboard_text(), "what the user copied");
  EXPECT_EQ(desktop_.clock().tick_count64() - before, 530u) << "30 ms before the keys, 500 ms before the restore";
  EXPECT_EQ(paste_strokes(), (std::vector<PasteStroke>{key_down_stroke(os::kVkControl), key_down_stroke(kPasteTestV), key_up_stroke(kPasteTestV), key_up_stroke(os::kVkControl)}));
  EXPECT_EQ(desktop_.windows().foreground_refusals(), 0u);
  EXPECT_TRUE(log_.has(debug, fmt::format("paste target {:#x} in front: AlreadyInFront", editor_)));
}

TEST_F(PasteServiceTest, WithoutRestoringTheClipStaysAndAnotherWriterDuringTheDelayWins) {
  use_service();
  other_program_copies("earlier");
  EXPECT_EQ(paste("kept", editor_), PasteReport(paste_report::Pasted{false}));
  EXPECT_EQ(clipboard_text(), "kept");

  // Another program copies while the service waits to restore.
  bool copied = false;
  desktop_.clock().add_advance_listener([&] {
    if (copied || desktop_.input().text_pasted(text_).find("second") == std::string::npos) return;
    copied = true;
    other_program_copies("written meanwhile");
  });
  EXPECT_EQ(paste("second", editor_, {.restore_previous = true}), PasteReport(paste_report::Pasted{false}));
  EXPECT_EQ(clipboard_text(), "written meanwhile");
  EXPECT_TRUE(log_.has(debug, "clipboard changed after paste; previous content not restored"));
}

TEST_F(PasteServiceTest, AClipboardWithoutTextFilesOrPictureLeavesNothingToRestore) {
  use_service();
  ASSERT_TRUE(desktop_.clipboard().copy(
      {.window = editor_, .formats = {{.format = desktop_.clipboard().register_clipboard_format("Private Format"), .name = "Private Format", .bytes = Bytes{1, 2}}}}));
  EXPECT_EQ(paste("clip", editor_, {.restore_previous = true}), PasteReport(paste_report::Pasted{false}));
  EXPECT_EQ(clipboard_text(), "clip");
}

// The user still holds the keys of the hotkey that started the paste.
struct PasteBatchRow {
  const char* what;
  std::vector<std::uint32_t> held;
  std::uint16_t erase_count;
  std::vector<PasteStroke> batch;
};

class PasteBatchTest : public PasteServiceTest, public ::testing::WithParamInterface<PasteBatchRow> {};

TEST_P(PasteBatchTest, TheKeysReleaseWhatIsHeldAndPressCtrlV) {
  use_service();
  for (std::uint32_t vk : GetParam().held) desktop_.input().key_down(vk);
  desktop_.input().clear_observations();
  EXPECT_EQ(paste("x", editor_, {.erase_count = GetParam().erase_count}), PasteReport(paste_report::Pasted{false}));
  EXPECT_EQ(strokes(), GetParam().batch);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PasteBatchTest,
    ::testing::Values(
        PasteBatchRow{"nothing held", {}, 0, {key_down_stroke(os::kVkControl), key_down_stroke(kPasteTestV), key_up_stroke(kPasteTestV), key_up_stroke(os::kVkControl)}},
        PasteBatchRow{"Ctrl and Shift of Ctrl+Shift+V", {os::kVkLControl, os::kVkLShift}, 0,
                 {key_up_stroke(os::kVkLShift), key_down_stroke(kPasteTestV), key_up_stroke(kPasteTestV), key_down_stroke(os::kVkLShift)}},
        PasteBatchRow{"Alt and Shift of Alt+Shift+V", {os::kVkLMenu, os::kVkLShift}, 0,
                 {key_up_stroke(os::kVkLShift), key_up_stroke(os::kVkLMenu), key_down_stroke(os::kVkControl), key_down_stroke(kPasteTestV), key_up_stroke(kPasteTestV),
                  key_up_stroke(os::kVkControl), key_down_stroke(os::kVkLShift)}},
        PasteBatchRow{"erasing three", {}, 3,
                 {key_down_stroke(kPasteTestBack), key_up_stroke(kPasteTestBack), key_down_stroke(kPasteTestBack), key_up_stroke(kPasteTestBack), key_down_stroke(kPasteTestBack), key_up_stroke(kPasteTestBack),
                  key_down_stroke(os::kVkControl), key_down_stroke(kPasteTestV), key_up_stroke(kPasteTestV), key_up_stroke(os::kVkControl)}},
        PasteBatchRow{"erasing with the right Ctrl and Shift held", {os::kVkRControl, os::kVkRShift}, 1,
                 {key_up_stroke(os::kVkRShift), key_up_stroke(os::kVkRControl), key_down_stroke(kPasteTestBack), key_up_stroke(kPasteTestBack), key_down_stroke(os::kVkControl),
                  key_down_stroke(kPasteTestV), key_up_stroke(kPasteTestV), key_up_stroke(os::kVkControl), key_down_stroke(os::kVkRShift)}}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST_F(PasteServiceTest, EveryEventCarriesItsScanCodeAndTheRightCtrlIsExtended) {
  use_service();
  desktop_.input().key_down(os::kVkRControl);
  desktop_.input().clear_observations();
  (void)paste("x", editor_, {.erase_count = 1});
  const auto keys = desktop_.input().injected_keys();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys[0].vk, os::kVkRControl);
  EXPECT_EQ(keys[0].scan, 0x1D);
  EXPECT_EQ(keys[0].flags, os::kKeyeventfScanCode | os::kKeyeventfExtendedKey | os::kKeyeventfKeyUp);
  EXPECT_EQ(keys[1].flags, os::kKeyeventfScanCode) << "Backspace down";
}

TEST_F(PasteServiceTest, AShortBatchIsLoggedAndThePasteGoesOn) {
  use_service();
  desktop_.input().set_injection_limit(2);
  EXPECT_EQ(paste("x", editor_), PasteReport(paste_report::Pasted{false}));
  EXPECT_TRUE(log_.has(spdlog::level::warn, "SendInput injected 2 of 4 paste key events"));
  // Ctrl stayed down from the cut batch: the copy chord is C alone, cut short again.
  desktop_.input().set_injection_limit(1);
  EXPECT_FALSE(service_->send_copy_keys());
  EXPECT_TRUE(log_.has(spdlog::level::warn, "SendInput injected 1 of 2 copy key events"));
  desktop_.input().set_injection_limit(std::nullopt);
  EXPECT_TRUE(service_->send_cut_keys());
}

// Bringing the target to the front, rung by rung.
struct PasteActivationRow {
  const char* what;
  bool program_had_input;     // the program received the last input: a plain SetForegroundWindow works
  std::size_t refused;        // SetForegroundWindow calls the desktop refuses besides
  std::optional<std::string_view> method;  // none: not activated
};

class PasteActivationTest : public PasteServiceTest, public ::testing::WithParamInterface<PasteActivationRow> {};

TEST_P(PasteActivationTest, TheLadderClimbsUntilTheTargetIsInFront) {
  use_service();
  // A window that pastes itself: activating it puts the keyboard focus on it.
  const os::Hwnd notes = program("C:\\Program Files\\Notes\\notes.exe", os::kIntegrityMedium);
  desktop_.input().paste_on_ctrl_v(notes, [this] { return desktop_.clipboard().text_of_another_program(); });
  const os::Hwnd other = program("C:\\Program Files\\Other\\other.exe", os::kIntegrityMedium);
  desktop_.windows().user_activates(other);
  if (GetParam().program_had_input) desktop_.windows().note_input_received(desktop_.threads().current_process_id());
  desktop_.windows().refuse_next_foreground(GetParam().refused);
  other_program_copies("before");
  const PasteReport report = paste("clip", notes);
  if (GetParam().method) {
    EXPECT_EQ(report, PasteReport(paste_report::Pasted{false}));
    EXPECT_EQ(desktop_.windows().get_foreground_window(), notes);
    EXPECT_EQ(desktop_.input().text_pasted(notes), "clip");
    EXPECT_TRUE(log_.has(debug, fmt::format("paste target {:#x} in front: {}", notes, *GetParam().method)));
  } else {
    EXPECT_EQ(report, PasteReport(paste_report::ClipboardOnly{ClipboardOnlyReason::NotActivated}));
    EXPECT_EQ(desktop_.input().text_pasted(notes), "");
    EXPECT_TRUE(log_.has(info, fmt::format("paste target {:#x} could not be activated within 150ms", notes)));
    EXPECT_TRUE(log_.has(info, fmt::format("paste target {:#x}: NotActivated; clipboard set only", notes)));
  }
  EXPECT_EQ(clipboard_text(), "clip") << "the clip is on the clipboard either way";
}

INSTANTIATE_TEST_SUITE_P(Rows, PasteActivationTest,
                         ::testing::Values(PasteActivationRow{"allowed", true, 0, "SetForeground"},
                                           PasteActivationRow{"refused, then attached", false, 0, "AttachedInput"},
                                           PasteActivationRow{"three refusals, then the Alt tap", false, 3, "AltTap"},
                                           PasteActivationRow{"every rung refused", false, 4, std::nullopt}),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST_F(PasteServiceTest, AHiddenTargetIsActivatedThroughItsRootOwner) {
  use_service();
  const os::Hwnd hidden = desktop_.windows().create_foreign_window({.process_id = pid_of(editor_),
                                                                    .thread_id = thread_of(editor_),
                                                                    .class_name = "Tool",
                                                                    .title = "",
                                                                    .style = 0,
                                                                    .owner = editor_});
  const os::Hwnd other = program("C:\\Program Files\\Other\\other.exe", os::kIntegrityMedium);
  desktop_.windows().user_activates(other);
  EXPECT_EQ(paste("clip", hidden), PasteReport(paste_report::Pasted{false}));
  EXPECT_EQ(desktop_.windows().get_foreground_window(), editor_);
}

TEST_F(PasteServiceTest, NoTargetTheTaskbarOrAClosedWindowGetTheClipboardOnly) {
  use_service();
  const os::Hwnd taskbar = desktop_.windows().create_foreign_window({.process_id = pid_of(editor_),
                                                                     .class_name = "Shell_SecondaryTrayWnd",
                                                                     .title = ""});
  const os::Hwnd closed = program("C:\\Program Files\\Gone\\gone.exe", os::kIntegrityMedium);
  desktop_.windows().destroy_foreign_window(closed);
  for (const os::Hwnd target : {os::Hwnd{0}, taskbar, closed}) {
    EXPECT_EQ(paste("only copied", target), PasteReport(paste_report::ClipboardOnly{ClipboardOnlyReason::NoTarget}));
    EXPECT_TRUE(log_.has(info, fmt::format("paste target {:#x} takes no paste; clipboard set only", target)));
  }
  EXPECT_EQ(clipboard_text(), "only copied");
  EXPECT_TRUE(desktop_.input().injected_keys().empty());
}

TEST_F(PasteServiceTest, AnElevatedTargetGetsTheClipboardOnly) {
  use_service();
  const os::Hwnd admin = program("C:\\Program Files\\Admin\\admin.exe", os::kIntegrityHigh);
  desktop_.windows().user_activates(admin);
  EXPECT_EQ(paste("clip", admin), PasteReport(paste_report::ClipboardOnly{ClipboardOnlyReason::Elevated}));
  EXPECT_TRUE(log_.has(info, fmt::format("paste target {:#x}: Elevated; clipboard set only", admin)));

  desktop_.windows().user_activates(editor_);
  desktop_.windows().refuse_next_foreground(10);
  EXPECT_EQ(paste("clip", admin), PasteReport(paste_report::ClipboardOnly{ClipboardOnlyReason::ElevatedNotActivated}));

  // A process that cannot be opened does not count as elevated.
  os::ProgramStart hidden_level;
  hidden_level.image_path = "C:\\Program Files\\Locked\\locked.exe";
  hidden_level.integrity = os::kIntegritySystem;
  hidden_level.accessible = false;
  const os::Hwnd locked = desktop_.windows().create_foreign_window(
      {.process_id = desktop_.processes().start_program(hidden_level), .class_name = "Main", .title = "locked"});
  desktop_.windows().user_activates(locked);
  EXPECT_EQ(paste("clip", locked), PasteReport(paste_report::Pasted{false}));
}

TEST_F(PasteServiceTest, OnlyInFrontNeverActivatesAndRefusesElevatedTargets) {
  use_service();
  const os::Hwnd other = program("C:\\Program Files\\Other\\other.exe", os::kIntegrityMedium);
  other_program_copies("untouched");
  EXPECT_EQ(paste("clip", other, {.only_if_in_front = true}), PasteReport(paste_report::Failed{}));
  EXPECT_EQ(paste("clip", 0, {.only_if_in_front = true}), PasteReport(paste_report::Failed{}));
  const os::Hwnd admin = program("C:\\Program Files\\Admin\\admin.exe", os::kIntegrityHigh);
  desktop_.windows().user_activates(admin);
  EXPECT_EQ(paste("clip", admin, {.only_if_in_front = true}), PasteReport(paste_report::Failed{}));
  EXPECT_EQ(clipboard_text(), "untouched");
  desktop_.windows().user_activates(editor_);
  EXPECT_EQ(paste("typed", editor_, {.only_if_in_front = true, .check_focus = true}),
            PasteReport(paste_report::Pasted{false}));
}

// The field reader's answers against the content: Text/Rich need a text field, files and
// pictures refuse a field that only takes text.
struct PasteFocusRow {
  PasteFocus focus;
  bool text_pastes;
  bool picture_pastes;
};

TEST_F(PasteServiceTest, TheFocusCheckFollowsTheFieldReadersAnswer) {
  const PasteFocusRow rows[] = {{PasteFocus::Text, true, true},
                           {PasteFocus::NotText, false, true},
                           {PasteFocus::Page, false, false},
                           {PasteFocus::TextOnly, true, false},
                           {PasteFocus::Unknown, true, true}};
  for (const PasteFocusRow& row : rows) {
    EXPECT_EQ(focus_allows_paste(row.focus, paste_content::Text{"t"}), row.text_pastes);
    EXPECT_EQ(focus_allows_paste(row.focus, paste_content::Rich{"t", {}}), row.text_pastes);
    EXPECT_EQ(focus_allows_paste(row.focus, paste_content::Picture{{1}}), row.picture_pastes);
    EXPECT_EQ(focus_allows_paste(row.focus, paste_content::Files{{"C:\\a"}}), row.picture_pastes);
  }
  std::chrono::milliseconds asked_limit{};
  use_service([&](std::chrono::milliseconds limit) {
    asked_limit = limit;
    return std::optional(PasteFocus::TextOnly);
  });
  other_program_copies("untouched");
  EXPECT_EQ(service_->paste_into_target(paste_content::Picture{{1, 2, 3}}, editor_, {.check_focus = true}),
            PasteReport(paste_report::NoTextField{}));
  EXPECT_EQ(asked_limit, std::chrono::milliseconds(500));
  EXPECT_EQ(clipboard_text(), "untouched") << "nothing written";
  EXPECT_TRUE(log_.has(info, fmt::format("paste target {:#x} has no text field in focus; nothing pasted", editor_)));

  use_service([](std::chrono::milliseconds) { return std::optional<PasteFocus>(); });  // no answer in time
  EXPECT_EQ(paste("goes on", editor_, {.check_focus = true}), PasteReport(paste_report::Pasted{false}));
}

TEST_F(PasteServiceTest, AFailedWriteAfterTheEmptyPutsTheSavedClipboardBack) {
  use_service();
  other_program_copies("the user's text");
  desktop_.clipboard().fail_next(os::ClipboardCall::kSetData, os::kErrorAccessDenied);
  EXPECT_EQ(paste("clip", editor_, {.restore_previous = true}), PasteReport(paste_report::Failed{}));
  EXPECT_EQ(clipboard_text(), "the user's text");
  EXPECT_TRUE(log_.contains(fmt::format("paste into window {:#x} failed: ", editor_)));
  EXPECT_EQ(desktop_.input().text_pasted(text_), "");
}

TEST_F(PasteServiceTest, ATargetThatClosesBeforeTheKeysEndsThePasteQuietly) {
  use_service();
  other_program_copies("earlier");
  bool closed = false;
  desktop_.clock().add_advance_listener([&] {
    if (closed) return;
    closed = true;
    desktop_.windows().destroy_foreign_window(editor_);
  });
  EXPECT_EQ(paste("clip", editor_, {.restore_previous = true}), PasteReport(paste_report::Pasted{true}));
  EXPECT_FALSE(desktop_.windows().is_window(editor_));
}

}  // namespace
}  // namespace qm::platform
