// Search in a field over a real start on the simulated desktop and its SQLite store: the typed
// trigger or the hotkey opens the box beside the caret, typing narrows it, the arrows move, the
// accept key puts the chosen clip in place of what was typed and Esc takes the typing back.
#include "app/field_assist/testing/start_waits.h"
#include "app/field_assist/field_search/field_search.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/bridge/bridge_record.h"
#include "app/commands/settings/apply_settings.h"
#include "app/field_assist/field_assist_loop.h"
#include "app/key_capture/key_capture_record.h"
#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/field_assist_wiring.h"
#include "app/startup/testing/headless_start.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/notice_window.h"
#include "base/utf8.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/marks.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "platform/key_capture/key_capture.h"
#include "runtime/runtime.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using testing::eventually;
using testing::policy_thread_waits;

using namespace std::chrono_literals;
using nlohmann::json;

constexpr os::Rect kFieldRect{300, 200, 700, 230};

os::AutomationNode text_field(std::string text) {
  os::AutomationNode n;
  n.control_type = os::kUiaEditControlType;
  n.name = "Text";
  n.caret = code_points(text).size();
  n.value = text;
  n.text = std::move(text);
  n.rect = kFieldRect;
  n.character_box = os::Rect{300, 205, 307, 225};
  return n;
}

class FieldSearchTest : public ::testing::Test {
 public:
  void SetUp() override {
    desktop_.processes().set_own_image_path("C:\\Program Files\\Quillmere\\Quillmere.exe");
    auto started = start_headless(shell_, desktop_, env_.data_dir(), source_);
    ASSERT_TRUE(started) << started.error();
    records_ = started->records;
    windows_ = std::move(started->windows);
    state_ = records_->find<AppState>();
    assist_ = records_->find<FieldAssistRecord>();
    searches_ = records_->find<FieldSearches>();
    ASSERT_TRUE(state_ && assist_ && searches_);
    notice_page_ready(records_->find<NoticeRecord>());
    ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) {
      s.field_search_mode = FieldSearchMode::Both;
      s.field_search_hotkey = "Ctrl+Shift+Space";
    }));
    apply_settings(shell_, state_->settings->current_settings(), true);
    int asleep = 0;
    ASSERT_TRUE(eventually([&] {
      asleep = policy_thread_waits() ? asleep + 1 : 0;
      return asleep >= 3;
    }));
    desktop_.input().set_injection_observer([this](std::span<const os::KeyboardInput> keys) {
      std::lock_guard lock(batches_mutex_);
      batches_.emplace_back(keys.begin(), keys.end());
    });
  }
  void TearDown() override {
    desktop_.input().set_injection_observer(nullptr);
    if (HasFailure())
      for (const auto& line : log_.lines()) std::cerr << line.target << ": " << line.message << "\n";
    if (state_) exit_cleanup(*state_);
    windows_.reset();
    shell_.state().manage_all(StateStore{});
    records_.reset();
  }

  // An editor of another program in front, its one-line text field focused and holding `text`.
  os::Hwnd open_editor(std::string text, std::uint32_t integrity = os::kIntegrityMedium) {
    os::ProgramStart start;
    start.image_path = "C:\\Program Files\\Editor\\editor.exe";
    start.integrity = integrity;
    const std::uint32_t pid = desktop_.processes().start_program(start);
    editor_ = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = "Editor", .title = "notes.txt", .rect = {100, 100, 900, 700}});
    text_ = desktop_.windows().create_foreign_window(
        {.process_id = pid,
         .thread_id = desktop_.windows().get_window_thread_process_id(editor_).thread_id,
         .class_name = "Edit",
         .title = "",
         .style = os::kWsVisible | 0x40000000,
         .rect = kFieldRect,
         .parent = editor_});
    os::AutomationNode root;
    root.control_type = os::kUiaWindowControlType;
    root.name = "notes.txt";
    root.children = {text_field(std::move(text))};
    root.children[0].class_name = "Edit";
    root.children[0].native_window = text_;  // its style says one line
    desktop_.automation().set_window_tree(editor_, std::move(root));
    desktop_.input().paste_on_ctrl_v(text_, [this] { return desktop_.clipboard().text_of_another_program(); });
    desktop_.windows().user_activates(text_);
    EXPECT_TRUE(desktop_.automation().focus_element(editor_, "Text"));
    settle();
    return editor_;
  }
  std::uint32_t start_program(std::string path) {
    os::ProgramStart start;
    start.image_path = std::move(path);
    return desktop_.processes().start_program(start);
  }
  // One key at a time, as a person types: the hook only tries the capture's lock.
  void type_slowly(std::string_view text) {
    for (char32_t c : code_points(text)) {
      std::string one;
      append_utf8(one, c);
      desktop_.input().type_text(one);
      settle();
    }
  }
  void press(std::uint32_t vk) {
    desktop_.input().press(vk);
    settle();
  }
  void settle() {
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(desktop_.windows().wait_until_idle());
      shell_.run_posted();
    }
  }
  void press_hotkey() {
    desktop_.input().press_chord({os::kVkControl, os::kVkShift}, os::kVkSpace);
    settle();
  }

  Id add_clip(const std::string& text, std::optional<std::string> title = std::nullopt, bool masked = false,
              ClipKind kind = ClipKind::Text) {
    CapturedClip clip;
    clip.content = Bytes(text.begin(), text.end());
    clip.kind = kind;
    clip.masked = masked;
    if (masked) clip.masked_by = MaskedBy{MaskedBy::User{}};
    clip.source_app = "Text Editor";
    clip.source_process = "editor.exe";
    clip.size_bytes = text.size();
    auto stored = state_->store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    if (title) {
      EXPECT_TRUE(set_title(*state_->store, stored->clip.id, title));
    }
    // Newest first is by creation time.
    const TimeMs made = state_->clock->now_ms();
    if (desktop_.clock().mode() == os::ClockMode::kManual) desktop_.clock().advance(2ms);
    EXPECT_TRUE(eventually([&] { return state_->clock->now_ms() > made; }));
    return stored->clip.id;
  }
  Id add_picture(const std::string& title) {
    const std::string size = std::to_string(++pictures_);
    return add_clip(R"({"width":)" + size + R"(,"height":4,"format":"png"})", title, false, ClipKind::Image);
  }

  // The search box requests posted to the notice window so far, oldest first.
  std::vector<json> boxes() {
    shell_.run_posted();
    std::vector<json> out;
    for (const auto& d : shell_.delivered())
      if (d.window == "notice" && d.event == "notice:preview") {
        json payload = json::parse(d.payload);
        if (payload.contains("search")) out.push_back(std::move(payload));
      }
    return out;
  }
  static std::vector<std::string> texts(const json& box) {
    std::vector<std::string> out;
    for (const auto& hit : box["search"]["hits"]) out.push_back(hit.value("text", "(masked)"));
    return out;
  }
  // The latest box once it shows `first` at the top.
  std::optional<json> box_led_by(const std::string& first) {
    std::optional<json> found;
    (void)eventually([&] {
      const auto all = boxes();
      if (!all.empty() && !all.back()["search"]["hits"].empty() && all.back()["search"]["hits"][0]["text"] == first)
        found = all.back();
      return found.has_value();
    });
    return found;
  }
  std::optional<FieldSearchSession> session() {
    std::lock_guard lock(searches_->lock);
    return searches_->session;
  }
  bool session_open() {
    return eventually([&] { return session().has_value(); });
  }
  bool logged(const std::string& line) {
    return eventually([&] { return log_.has(spdlog::level::info, line); });
  }
  std::size_t times_logged(const std::string& line) {
    return static_cast<std::size_t>(std::ranges::count_if(log_.lines(), [&](const auto& l) { return l.message == line; }));
  }
  // The editor's text as the user sees it: the characters it received (Backspace erasing), then
  // what it pasted.
  std::string editor_text() {
    std::u32string chars;
    for (char32_t c : code_points(desktop_.input().text_received(text_))) {
      if (c < 0x20 && c != U'\b') continue;
      if (c == U'\b') {
        if (!chars.empty()) chars.pop_back();
      } else {
        chars.push_back(c);
      }
    }
    std::string text;
    for (char32_t c : chars) append_utf8(text, c);
    return text + desktop_.input().text_pasted(text_);
  }
  std::vector<std::vector<os::KeyboardInput>> backspace_batches() {
    std::lock_guard lock(batches_mutex_);
    std::vector<std::vector<os::KeyboardInput>> out;
    for (const auto& batch : batches_)
      if (!batch.empty() && std::ranges::all_of(batch, [](const os::KeyboardInput& k) {
            return k.vk == os::kVkBack || k.vk == os::kVkLShift || k.vk == os::kVkRShift || k.vk == os::kVkLControl ||
                   k.vk == os::kVkRControl || k.vk == os::kVkLMenu || k.vk == os::kVkRMenu || k.vk == os::kVkLWin ||
                   k.vk == os::kVkRWin;
          }))
        out.push_back(batch);
    return out;
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_{env_.os_root()};
  HeadlessShell shell_;
  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  std::shared_ptr<StateStore> records_;
  std::unique_ptr<ProgramWindows> windows_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<FieldAssistRecord> assist_;
  std::shared_ptr<FieldSearches> searches_;
  os::Hwnd editor_ = 0;
  os::Hwnd text_ = 0;
  int pictures_ = 0;
  std::mutex batches_mutex_;
  std::vector<std::vector<os::KeyboardInput>> batches_;
};

TEST_F(FieldSearchTest, TheTypedTriggerOpensTheBoxTypingNarrowsAndTabPutsTheChosenRowInPlaceOfWhatWasTyped) {
  add_clip("the figures are ready", "Report");
  add_clip("notes from last year", "Old report");
  add_clip("a third clip");
  open_editor("qqq");
  type_slowly("qqq");
  ASSERT_TRUE(eventually([&] { return log_.contains("a typed trigger is offered ("); }));
  // The trigger's preview is up: the user accepts it, which opens the search.
  std::optional<std::uint64_t> number;
  ASSERT_TRUE(eventually([&] {
    shell_.run_posted();
    for (const auto& d : shell_.delivered())
      if (d.window == "notice" && d.event == "notice:preview") number = json::parse(d.payload)["showing"].get<std::uint64_t>();
    return number.has_value();
  }));
  ASSERT_TRUE(post_field_assist(*assist_, assist_event::PreviewDrawn{*number, 0}));
  std::this_thread::sleep_for(50ms);
  press(os::kVkTab);
  ASSERT_TRUE(logged("a search in a field began"));
  ASSERT_TRUE(session_open());
  EXPECT_TRUE(eventually([&] { return editor_text().empty(); })) << "the trigger is erased";
  const auto recent = box_led_by("a third clip");
  ASSERT_TRUE(recent) << "the box opens on the recent clips, newest first: " << (boxes().empty() ? json() : boxes().back()).dump();
  EXPECT_EQ(texts(*recent), (std::vector<std::string>{"a third clip", "Old report", "Report"}));
  EXPECT_TRUE((*recent)["search"]["emptyQuery"].get<bool>());
  EXPECT_EQ((*recent)["text"]["text"], "QuillmereSearch");
  EXPECT_EQ(assist_->current_search_token.load(), session()->token);

  type_slowly("re");
  ASSERT_TRUE(eventually([&] { return session() && session()->query == "re"; }));
  const auto narrowed = box_led_by("Report");
  ASSERT_TRUE(narrowed) << "titles first: the title that starts with the query leads";
  EXPECT_EQ(texts(*narrowed), (std::vector<std::string>{"Report", "Old report"}));
  press(os::kVkDown);
  ASSERT_TRUE(eventually([&] { return boxes().back()["search"]["selected"] == 1; }));
  press(os::kVkTab);
  ASSERT_TRUE(eventually([&] { return desktop_.input().text_pasted(text_) == "notes from last year"; }));
  EXPECT_EQ(editor_text(), "notes from last year") << "what was typed for the search is gone";
  EXPECT_TRUE(logged("a search in a field put a clip in"));
  EXPECT_EQ(assist_->current_search_token.load(), 0u);
  EXPECT_FALSE(session());
}

TEST_F(FieldSearchTest, EscTakesTheTypingBackAndAnEndedSearchErasesNothing) {
  add_clip("alpha beta");
  open_editor("");
  press_hotkey();
  ASSERT_TRUE(session_open());
  EXPECT_TRUE(session()->text_first) << "the editor's field holds one line";
  type_slowly("al");
  ASSERT_TRUE(eventually([&] { return session() && session()->query == "al"; }));
  press(os::kVkEscape);
  ASSERT_TRUE(logged("a search in a field was taken back"));
  EXPECT_TRUE(eventually([&] { return editor_text().empty(); }));
  ASSERT_EQ(backspace_batches().size(), 1u);

  press_hotkey();
  ASSERT_TRUE(session_open());
  type_slowly("b");
  ASSERT_TRUE(eventually([&] { return session() && session()->query == "b"; }));
  searches_->parts.keys->end_field_query(session()->token);
  ASSERT_TRUE(logged("a search in a field ended without a choice"));
  EXPECT_EQ(backspace_batches().size(), 1u) << "an ended search erases nothing";
  EXPECT_EQ(editor_text(), "b");
}

TEST_F(FieldSearchTest, APageFieldsExtensionIsToldWhileASearchRunsInItsBrowser) {
  add_clip("alpha beta");
  const os::Hwnd editor = open_editor("");
  const auto bridge = records_->find<BridgeRecord>();
  ASSERT_TRUE(bridge);
  // A connection of the window's process whose page reported its field 7.
  auto queue = std::make_shared<MessageQueue>();
  ConnectionEntry entry;
  entry.browser_pid = desktop_.windows().get_window_thread_process_id(editor).process_id;
  entry.field = browser_protocol::PageField{};
  entry.field->ref = 7;
  bridge->insert_connection(900, entry, queue);

  press_hotkey();
  ASSERT_TRUE(session_open());
  press(os::kVkEscape);
  ASSERT_TRUE(logged("a search in a field was taken back"));
  bridge->remove_connection(900);
  queue->close();
  std::vector<std::string> told;
  while (auto message = queue->receive()) told.push_back(browser_protocol::serialize_message(*message).value_or("?"));
  EXPECT_EQ(told, (std::vector<std::string>{R"({"type":"quietSuggestions","field":7,"quiet":true})",
                                            R"({"type":"quietSuggestions","field":7,"quiet":false})"}));
}

TEST_F(FieldSearchTest, TheHotkeyPressedTwiceQuicklyStartsOneSearch) {
  open_editor("");
  // Both presses reach the action before the first search's news does.
  const auto action = field_search_hotkey_action(shell_);
  action();
  action();
  ASSERT_TRUE(logged("the search hotkey started no search: nothing in front, or the keys are taken"));
  ASSERT_TRUE(logged("a search in a field began"));
  EXPECT_EQ(times_logged("a search in a field began"), 1u);
  EXPECT_NE(session()->token, 0u);
}

TEST_F(FieldSearchTest, TheHotkeyRefusesAnElevatedWindowAndAnInputMethodWithTheirToasts) {
  struct Case {
    const char* name;
    std::uint32_t integrity;
    std::uint64_t layout;
    const char* line;
    const char* toast;
  };
  const Case cases[] = {
      {"elevated", os::kIntegrityHigh, 0, "the search hotkey started no search: the window in front runs elevated",
       "toast.searchElevated"},
      {"Japanese", os::kIntegrityMedium, 0x04110411,
       "the search hotkey started no search: the window in front uses an input method", "toast.searchInputMethod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const os::Hwnd editor = open_editor("", c.integrity);
    if (c.layout != 0)
      desktop_.input().set_thread_layout(desktop_.windows().get_window_thread_process_id(editor).thread_id, c.layout);
    field_search_hotkey_action(shell_)();
    EXPECT_TRUE(logged(c.line));
    EXPECT_TRUE(eventually([&] {
      shell_.run_posted();
      return std::ranges::any_of(shell_.delivered(), [&](const auto& d) { return d.payload.find(c.toast) != std::string::npos; });
    }));
    EXPECT_FALSE(session());
  }
}

TEST_F(FieldSearchTest, AWindowClosedBeforeTheCheckCountsAsElevated) {
  open_editor("");
  // The hotkey read the window in front, which closed before its rights were read.
  const os::Hwnd gone = 0x7FFF0;
  ASSERT_FALSE(desktop_.windows().is_window(gone));
  assist_->parts.foreground_window = [gone]() -> std::optional<std::uint64_t> { return gone; };
  field_search_hotkey_action(shell_)();
  EXPECT_TRUE(logged("the search hotkey started no search: the window in front runs elevated"));
}

TEST_F(FieldSearchTest, WithThePopupUpTheHotkeyDoesNothingAtAll) {
  open_editor("");
  assist_->parts.popup_visible = [] { return true; };
  field_search_hotkey_action(shell_)();
  settle();
  EXPECT_FALSE(log_.contains("the search hotkey started no search"));
  EXPECT_FALSE(session());
  EXPECT_FALSE(log_.contains("a search in a field began"));
}

TEST_F(FieldSearchTest, AStaleBeganOpensNothingAndASecondBeganEndsTheFirstSearchAndItsCapture) {
  const os::Hwnd editor = open_editor("");
  ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Query{platform::capture_event::QueryBegun{987654, editor}, 0}));
  EXPECT_TRUE(logged("a search in a field was over before it began"));
  EXPECT_FALSE(session());

  add_clip("one clip");
  press_hotkey();
  ASSERT_TRUE(session_open());
  const std::uint64_t first = session()->token;
  ASSERT_TRUE(box_led_by("one clip"));
  const std::size_t shown = boxes().size();
  // The key capture's news of the same search again: the open search ends first, capture and box.
  ASSERT_TRUE(post_field_assist(*assist_, platform::capture_event::Query{platform::capture_event::QueryBegun{first, editor}, 0}));
  ASSERT_TRUE(eventually([&] { return times_logged("a search in a field began") == 2; }));
  EXPECT_FALSE(searches_->parts.keys->field_query_open(first)) << "the first search's capture ended";
  EXPECT_TRUE(eventually([&] {
    shell_.run_posted();
    return std::ranges::any_of(shell_.delivered(), [](const auto& d) { return d.event == "notice:clear"; });
  })) << "the first box was taken down";
  EXPECT_GE(boxes().size(), shown);
}

TEST_F(FieldSearchTest, OnTheDesktopTheHotkeyOffersPicturesAndFilesOnlyAndTheKeysNeverReachIt) {
  add_picture("Red square");
  add_clip("a Red text");
  add_picture("Reddish");
  const std::uint32_t pid = start_program("C:\\Windows\\explorer.exe");
  const os::Hwnd desktop = desktop_.windows().create_foreign_window(
      {.process_id = pid, .class_name = "Progman", .title = "Program Manager", .rect = {0, 0, 1920, 1080}});
  desktop_.windows().user_activates(desktop);
  desktop_.input().set_cursor_pos({500, 500});
  settle();
  press_hotkey();
  ASSERT_TRUE(session_open());
  EXPECT_TRUE(session()->files_only);
  EXPECT_FALSE(session()->erase_typed) << "no caret: the typing is kept from the desktop";
  ASSERT_TRUE(box_led_by("Reddish"));
  EXPECT_EQ(texts(boxes().back()), (std::vector<std::string>{"Reddish", "Red square"}));
  type_slowly("Red");
  ASSERT_TRUE(eventually([&] { return session() && session()->query == "Red"; }));
  EXPECT_EQ(desktop_.input().text_received(desktop), "") << "the query's keys were the capture's";
  ASSERT_TRUE(box_led_by("Reddish")) << "newest first within a grade, the text clip left out";
  EXPECT_EQ(texts(boxes().back()), (std::vector<std::string>{"Reddish", "Red square"}));
  press(os::kVkEscape);
  ASSERT_TRUE(logged("a search in a field was taken back"));
  EXPECT_TRUE(backspace_batches().empty());
}

TEST_F(FieldSearchTest, ErasingReleasesTheHeldModifiersAndPressesShiftAgainOnlyWhileTheWindowIsInFront) {
  const os::Hwnd editor = open_editor("");
  desktop_.input().key_down(os::kVkLShift);
  ASSERT_TRUE(erase_typed_characters(*searches_, editor, 3));
  desktop_.input().key_up(os::kVkLShift);
  auto batches = backspace_batches();
  ASSERT_EQ(batches.size(), 1u);
  const auto& batch = batches[0];
  ASSERT_EQ(batch.size(), 8u);
  EXPECT_EQ(batch.front().vk, os::kVkLShift);
  EXPECT_NE(batch.front().flags & os::kKeyeventfKeyUp, 0u);
  EXPECT_EQ(batch.back().vk, os::kVkLShift);
  EXPECT_EQ(batch.back().flags & os::kKeyeventfKeyUp, 0u);
  for (const os::KeyboardInput& key : batch) {
    const bool up = (key.flags & os::kKeyeventfKeyUp) != 0;
    EXPECT_TRUE(up ? (key.flags == 2 || key.flags == 10 || key.flags == 11) : (key.flags == 0 || key.flags == 8 || key.flags == 9))
        << key.flags;
    EXPECT_EQ(key.extra_info, 0x514C4D31u);
  }
  EXPECT_EQ(std::ranges::count_if(batch, [](const auto& k) { return k.vk == os::kVkBack; }), 6);
  EXPECT_TRUE(erase_typed_characters(*searches_, editor, 0)) << "nothing to erase sends nothing";
  EXPECT_EQ(backspace_batches().size(), 1u);

  // The user went to another program meanwhile: its text is not the search's to erase.
  const std::uint32_t pid = start_program("C:\\Program Files\\Mail\\mail.exe");
  const os::Hwnd mail = desktop_.windows().create_foreign_window(
      {.process_id = pid, .class_name = "Mail", .title = "Inbox", .rect = {100, 100, 900, 700}});
  desktop_.windows().user_activates(mail);
  settle();
  EXPECT_FALSE(erase_typed_characters(*searches_, editor, 3));
  EXPECT_TRUE(log_.has(spdlog::level::warn, "what was typed for a search could not be erased"));
  EXPECT_EQ(backspace_batches().size(), 1u);
}

TEST_F(FieldSearchTest, AFieldWithTextSelectedTakesOneBackspaceMore) {
  const os::Hwnd editor = open_editor("qqq");
  EXPECT_EQ(count_erase(searches_->parts, 3, editor), 3u);
  os::AutomationNode root;
  root.control_type = os::kUiaWindowControlType;
  root.name = "notes.txt";
  os::AutomationNode field = text_field("abc qqq");
  field.selection_start = 0;
  field.selection_end = 3;
  root.children = {field};
  desktop_.automation().set_window_tree(editor, std::move(root));
  ASSERT_TRUE(desktop_.automation().focus_element(editor, "Text"));
  EXPECT_EQ(count_erase(searches_->parts, 3, editor), 4u);
  EXPECT_EQ(count_erase(searches_->parts, 0, editor), 0u);
  EXPECT_EQ(count_erase(searches_->parts, 70000, editor), 65535u) << "capped, never past the most";
}

// The store's search and the grading over the real SQLite store.
TEST_F(FieldSearchTest, TitlesGradeBeforeTextsAndAMaskedClipIsFoundByItsTitleOnly) {
  // The store's search is case-sensitive; the grades compare in lower case.
  add_clip("regional sales, kept private", std::nullopt, true);
  add_clip("Regards, Ann, re: lunch");
  add_clip("one", "Prepare");
  add_clip("two", "Old report");
  add_clip("three are here", "Report");
  const SearchResult found = search_clips_for_field(*state_, "re", false, false);
  std::vector<std::string> labels;
  for (const SearchHit& hit : found.hits) labels.push_back(hit.label.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"Report", "Old report", "Prepare", "Regards, Ann, re: lunch"}));
  EXPECT_FALSE(found.more_to_load);
  const SearchResult blank = search_clips_for_field(*state_, "   ", false, false);
  EXPECT_TRUE(blank.hits.empty());
  EXPECT_TRUE(blank.more_to_load) << "only spaces is the empty query: the recent clips";
}

TEST_F(FieldSearchTest, InASingleLineFieldAPictureOfTheBestGradeComesAfterATextOfTheWorst) {
  add_picture("Report picture");
  add_clip("an old Report in the text");
  const SearchResult text_first = search_clips_for_field(*state_, "Report", false, true);
  ASSERT_EQ(text_first.hits.size(), 2u);
  EXPECT_EQ(text_first.hits[0].label.text, "an old Report in the text");
  EXPECT_EQ(text_first.hits[1].label.text, "Report picture");
  const SearchResult mixed = search_clips_for_field(*state_, "Report", false, false);
  EXPECT_EQ(mixed.hits[0].label.text, "Report picture");
}

TEST_F(FieldSearchTest, QueriesInTheStoresSearchSyntaxFindLiteralTextAndNeverFail) {
  add_clip(R"(say "hi" * NEAR -x: (a) [b] {c})");
  add_clip("plain words here");
  for (const char* query : {R"("hi")", "* NEAR", "-x:", "(a)", "[b]", "{c}", "NEAR", R"(")", "*", "-", ":", "NEAR(", "AND OR NOT"}) {
    SCOPED_TRACE(query);
    const SearchResult found = search_clips_for_field(*state_, query, false, false);
    const bool literal = std::string_view(R"(say "hi" * NEAR -x: (a) [b] {c})").find(query) != std::string_view::npos;
    EXPECT_EQ(found.hits.size(), literal ? 1u : 0u);
  }
  add_clip(std::string(20000, 'x') + " a needle at the end");
  EXPECT_EQ(search_clips_for_field(*state_, "needle", false, false).hits.size(), 1u)
      << "the typed text as typed is found in the whole of a long text";
  const SearchResult long_query = search_clips_for_field(*state_, std::string(10000, 'w'), false, false);
  EXPECT_TRUE(long_query.hits.empty());
  EXPECT_FALSE(log_.contains("the clips could not be searched"));
}

TEST_F(FieldSearchTest, TwoHundredFiftyRecentClipsComeInTwoPagesAsTheSelectionNearsTheEnd) {
  for (int i = 0; i < 250; ++i) add_clip("recent clip " + std::to_string(i));
  FieldSearchSession session;
  session.more_to_load = true;
  load_more_recent_clips(*state_, session);
  EXPECT_EQ(session.loaded, 200u);
  EXPECT_EQ(session.hits.size(), 200u);
  EXPECT_TRUE(session.more_to_load);
  session.selected = 193;
  load_more_recent_clips(*state_, session);
  EXPECT_EQ(session.loaded, 200u) << "six rows before the end are not yet near it";
  session.selected = 194;
  load_more_recent_clips(*state_, session);
  EXPECT_EQ(session.loaded, 250u);
  EXPECT_EQ(session.hits.size(), 250u);
  EXPECT_FALSE(session.more_to_load);
}

// The grading rules on their own.
TEST(FieldSearchGrades, EachRuleOfTheGrades) {
  struct Case {
    const char* name;
    SearchEntry entry;
    const char* query;
    std::optional<std::uint8_t> grade;
  };
  const Case cases[] = {
      {"title starts", {"Report", "", false, false}, "re", 0},
      {"a word starts", {"Old report", "", false, false}, "re", 1},
      {"title contains", {"Prepare", "", false, false}, "re", 2},
      {"text starts", {std::nullopt, "Regards", false, false}, "re", 3},
      {"text contains", {std::nullopt, "Our regards", false, false}, "gar", 4},
      {"a space is no word", {"An old report", "", false, false}, "old re", 2},
      {"a word after punctuation", {"x-ray report", "", false, false}, "ray", 1},
      {"masked: the title only", {std::nullopt, "regards", false, true}, "re", std::nullopt},
      {"masked with a title", {"Recipe", "secret", false, true}, "re", 0},
      {"a title that misses, the text that matches", {"Notes", "remember", false, false}, "re", 3},
      {"case and composition", {"ÉCOLE", "", false, false}, "e\xCC\x81" "co", 0},
      {"bad bytes are replaced", {std::nullopt, "ab\xFF" "cd", false, false}, "cd", 4},
      {"nothing", {"Title", "text", false, false}, "zz", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(match_search_entry(c.entry, search_form(c.query)), c.grade);
  }
}

TEST(FieldSearchMoves, TheSelectionWrapsOnlyInAShortTypedListAndTheBoxFollowsIt) {
  struct Case {
    const char* name;
    std::size_t hits;
    bool recent;
    std::size_t from;
    std::size_t first_row;
    bool down;
    std::size_t to;
    std::size_t first_row_after;
  };
  const Case cases[] = {
      {"down from the last of 6 wraps", 6, false, 5, 0, true, 0, 0},
      {"down from the last of 7 stays", 7, false, 6, 1, true, 6, 1},
      {"up from the top of 3 wraps", 3, false, 0, 0, false, 2, 0},
      {"up from the top of 10 stays", 10, false, 0, 0, false, 0, 0},
      {"the recent list never wraps", 3, true, 2, 0, true, 2, 0},
      {"row 5 to 6 scrolls the box", 10, false, 5, 0, true, 6, 1},
      {"row 1 to 0 scrolls it back", 10, false, 1, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldSearchSession session;
    session.query = c.recent ? "" : "re";
    session.hits.resize(c.hits);
    session.selected = c.from;
    session.first_row = c.first_row;
    move_search_selection(session, c.down);
    EXPECT_EQ(session.selected, c.to);
    EXPECT_EQ(session.first_row, c.first_row_after);
  }
}

}  // namespace
}  // namespace qm::app
