#include "platform/key_capture/key_capture_worker.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/thread_name.h"
#include "os/simulated/desktop.h"
#include "os/simulated/keyboard_layouts.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "platform/key_capture/key_capture.h"
#include "platform/key_capture/key_capture_state.h"
#include "platform/keyboard_hook/own_input_marker.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

namespace msg = capture_message;
namespace ev = capture_event;

constexpr std::uint32_t kWorkerNotepad = 6120;
constexpr std::uint16_t kVkDeadCircumflex = 0xDC;  // German
constexpr std::uint16_t kVkDeadAcute = 0xDD;       // German
constexpr std::uint16_t kVkNoText = 0xE8;

// The worker's view of the state: what it asked, and whether holds succeed.
class RecordingStateAccess final : public KeyCaptureStateAccess {
 public:
  struct Hold {
    std::uint64_t window = 0;
    std::uint32_t time = 0;
    bool is_search = false;
    friend bool operator==(const Hold&, const Hold&) = default;
  };
  std::optional<std::uint64_t> hold_typed_trigger(std::uint64_t window, std::uint32_t key_time,
                                                  bool is_search_trigger) override {
    holds.push_back({window, key_time, is_search_trigger});
    if (!holding) return std::nullopt;
    return ++last_id;
  }
  void close_field_query(std::uint64_t id) override { closed_queries.push_back(id); }
  // Answers in turn, then true.
  bool field_query_open(std::uint64_t id) override {
    asked_queries.push_back(id);
    if (query_open_answers.empty()) return true;
    const bool open = query_open_answers.front();
    query_open_answers.erase(query_open_answers.begin());
    return open;
  }

  bool holding = true;
  std::vector<bool> query_open_answers;
  std::vector<std::uint64_t> asked_queries;
  std::uint64_t last_id = 40;
  std::vector<Hold> holds;
  std::vector<std::uint64_t> closed_queries;
};

ev::Trigger typed_trigger(std::string text, std::uint64_t window, std::uint64_t id, bool exact) {
  return {ev::TriggerTyped{std::move(text), window, id, exact}};
}
ev::Query query_event(decltype(ev::Query::kind) kind, std::uint8_t from_hook = 0) { return {std::move(kind), from_hook}; }

class KeyCaptureWorkerTest : public ::testing::Test {
 protected:
  KeyCaptureWorkerTest() {
    notepad_ = desktop_.windows().create_foreign_window({kWorkerNotepad, 0, "Notepad", "Untitled - Notepad"});
    desktop_.windows().user_activates(notepad_);
  }

  // Runs the worker on its own thread over the messages, sent through a real channel, until the
  // channel closes; answers the events the handler saw, in order.
  std::vector<KeyCaptureEvent> run(const std::vector<CaptureMessage>& messages) {
    events_.clear();
    handler_threads_.clear();
    auto handler = std::make_shared<const std::function<void(const KeyCaptureEvent&)>>(
        [this](const KeyCaptureEvent& event) {
          std::lock_guard lock(mutex_);
          events_.push_back(event);
          handler_threads_.push_back(std::this_thread::get_id());
        });
    auto channel = std::make_optional(make_capture_channel());
    std::thread worker(
        [this, handler, receiver = std::move(channel->receiver)]() mutable {
          run_key_capture_worker(std::move(receiver), {desktop_.input(), desktop_.windows(), desktop_.processes(),
                                                       state_, handler});
        });
    worker_thread_ = worker.get_id();
    for (const CaptureMessage& m : messages) EXPECT_TRUE(channel->sender.send(m));
    channel.reset();  // the last sender goes: the worker ends once it handled everything
    worker.join();
    std::lock_guard lock(mutex_);
    for (std::thread::id id : handler_threads_) EXPECT_EQ(id, worker_thread_) << "the handler runs on the worker only";
    return events_;
  }

  void use_layout(std::uint64_t layout) {
    desktop_.input().set_thread_layout(desktop_.windows().get_window_thread_process_id(notepad_).thread_id, layout);
  }
  std::uint64_t layout() {
    return desktop_.input().get_keyboard_layout(desktop_.windows().get_window_thread_process_id(notepad_).thread_id);
  }
  std::uint16_t scan_of(std::uint16_t vk) {
    return static_cast<std::uint16_t>(desktop_.input().map_virtual_key_ex(vk, os::kMapvkVkToVsc, layout()));
  }

  msg::TypedKey key(std::uint16_t vk, std::uint32_t modifiers = 0) {
    return {.foreground = window_, .time = 1000, .vk = vk, .scan = scan_of(vk), .extended = false, .down = true,
            .own_input = false, .injected = false, .ctrl = (modifiers & msg::kModifierCtrl) != 0,
            .alt = (modifiers & msg::kModifierAlt) != 0, .shift = (modifiers & msg::kModifierShift) != 0,
            .win = (modifiers & msg::kModifierWin) != 0};
  }
  // Plain lower-case letters, digits and spaces as typed keys.
  std::vector<CaptureMessage> keys(std::string_view text) {
    std::vector<CaptureMessage> out;
    for (char c : text) out.push_back(key(static_cast<std::uint16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)));
    return out;
  }
  static void append(std::vector<CaptureMessage>& to, const std::vector<CaptureMessage>& more) {
    to.insert(to.end(), more.begin(), more.end());
  }
  msg::PopupKey popup_key(std::uint16_t vk, std::uint32_t modifiers, std::uint64_t on_layout) {
    const auto scan = static_cast<std::uint16_t>(desktop_.input().map_virtual_key_ex(vk, os::kMapvkVkToVsc, on_layout));
    return {.layout = on_layout, .time = 5, .vk = vk, .scan = scan, .extended = false, .down = true,
            .own_input = false, .injected = false, .modifiers = modifiers, .repeat = false};
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_;
  os::Hwnd notepad_ = 0;
  os::Hwnd window_ = 0;  // the window keys are typed into: notepad unless a test says otherwise
  RecordingStateAccess state_;
  std::mutex mutex_;
  std::vector<KeyCaptureEvent> events_;
  std::vector<std::thread::id> handler_threads_;
  std::thread::id worker_thread_;

  void SetUp() override { window_ = notepad_; }
};

// --- Keys for the popup ----------------------------------------------------------------------

TEST_F(KeyCaptureWorkerTest, PopupKeysAreNamedAsTheWebNamesThem) {
  constexpr std::uint32_t kCtrl = msg::kModifierCtrl;
  constexpr std::uint32_t kAlt = msg::kModifierAlt;
  constexpr std::uint32_t kShift = msg::kModifierShift;
  constexpr std::uint32_t kWin = msg::kModifierWin;
  struct Row {
    std::uint64_t layout;
    std::uint16_t vk;
    std::uint32_t modifiers;
    ev::Key key;
  };
  const std::vector<Row> rows{
      {os::kLayoutUsEnglish, 'E', 0, {"e", "KeyE", false, false, false, false, false, std::nullopt}},
      {os::kLayoutUsEnglish, 'E', kShift, {"E", "KeyE", false, false, true, false, false, std::nullopt}},
      // A chord with Ctrl names the key's own character, as the web does.
      {os::kLayoutUsEnglish, 'C', kCtrl, {"c", "KeyC", true, false, false, false, false, std::nullopt}},
      {os::kLayoutUsEnglish, 'E', kWin, {"e", "KeyE", false, false, false, true, false, std::nullopt}},
      // AltGr characters come without Ctrl and Alt; a layout without one keeps them held.
      {os::kLayoutGerman, 'E', kCtrl | kAlt, {"\xE2\x82\xAC", "KeyE", false, false, false, false, false, std::nullopt}},
      {os::kLayoutGerman, 'Q', kCtrl | kAlt, {"@", "KeyQ", false, false, false, false, false, std::nullopt}},
      {os::kLayoutUsEnglish, 'E', kCtrl | kAlt, {"e", "KeyE", true, true, false, false, false, std::nullopt}},
      {os::kLayoutUsEnglish, 'E', kCtrl | kAlt | kShift, {"E", "KeyE", true, true, true, false, false, std::nullopt}},
      {os::kLayoutGerman, 'Z', 0, {"z", "KeyY", false, false, false, false, false, std::nullopt}},
      {os::kLayoutGerman, kVkDeadCircumflex, 0, {"Dead", "Backquote", false, false, false, false, false, "^"}},
      {os::kLayoutGerman, kVkDeadAcute, kShift, {"Dead", "Equal", false, false, true, false, false, "`"}},
      {os::kLayoutUsEnglish, 0x0D, kCtrl | kAlt, {"Enter", "Enter", true, true, false, false, false, std::nullopt}},
      // Not extended: the arrow of the number pad.
      {os::kLayoutUsEnglish, 0x25, 0, {"ArrowLeft", "Numpad4", false, false, false, false, false, std::nullopt}},
      {os::kLayoutUsEnglish, kVkNoText, 0, {"Unidentified", "Unidentified", false, false, false, false, false,
                                            std::nullopt}},
  };
  std::vector<CaptureMessage> messages;
  for (const Row& row : rows) messages.push_back(popup_key(row.vk, row.modifiers, row.layout));
  const auto events = run(messages);
  ASSERT_EQ(events.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto* got = std::get_if<ev::Key>(&events[i]);
    ASSERT_NE(got, nullptr) << i;
    EXPECT_EQ(*got, rows[i].key) << i << ": " << got->key << " " << got->code;
  }
}

TEST_F(KeyCaptureWorkerTest, CapsLockShiftsPopupLetters) {
  desktop_.input().press(os::kVkCapital);
  const auto events = run({popup_key('E', 0, os::kLayoutUsEnglish), popup_key('E', msg::kModifierShift, os::kLayoutUsEnglish)});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ev::Key>(events[0]).key, "E");
  EXPECT_EQ(std::get<ev::Key>(events[1]).key, "e");
}

TEST_F(KeyCaptureWorkerTest, CaptureMessagesBecomeTheirEventsAndLogLines) {
  msg::PopupKey repeat = popup_key('A', 0, os::kLayoutUsEnglish);
  repeat.repeat = true;
  const auto events = run({
      msg::ModifiersChanged{msg::kModifierCtrl | msg::kModifierWin},
      repeat,
      msg::EndedAtKey{true, false},
      msg::ForegroundDuringCapture{false},
      msg::ForegroundDuringCapture{true},
      msg::EndedAtClick{false},
      msg::KeysLost{},
      msg::PickClick{12, -7, 0x4242},
      msg::Forward{ev::PictureCtrlV{notepad_}},
      msg::Forward{ev::Signal{kSignalToggled, 0, 99}},
  });
  const std::vector<KeyCaptureEvent> expected{
      ev::Modifiers{true, false, false, true},
      ev::Key{"a", "KeyA", false, false, false, false, true, std::nullopt},
      ev::CaptureEnded{},
      ev::CaptureEnded{},
      ev::CaptureEnded{},
      ev::KeysLost{},
      ev::PickClick{12, -7, 0x4242},
      ev::PictureCtrlV{notepad_},
      ev::Signal{kSignalToggled, 0, 99},
  };
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(log_.has(spdlog::level::info, "key capture ended at a key, popup visible: true, lost: false"));
  EXPECT_TRUE(log_.has(spdlog::level::info, "foreground changed while capturing; capturing goes on"));
  EXPECT_TRUE(log_.has(spdlog::level::info, "foreground changed while capturing; capturing ended."));
  EXPECT_TRUE(log_.has(spdlog::level::info, "key capture ended at a press, lost: false"));
  for (const auto& line : log_.lines()) {
    if (line.message.starts_with("key capture") || line.message.starts_with("foreground")) {
      EXPECT_EQ(line.target, "quillmere_platform_windows::key_capture");
    }
  }
}

TEST_F(KeyCaptureWorkerTest, MaskTapSendsTheUnassignedKeyAsOwnInputAndNoEvent) {
  EXPECT_TRUE(run({msg::MaskTap{}}).empty());
  const auto injected = desktop_.input().injected_keys();
  ASSERT_EQ(injected.size(), 2u);
  for (const os::KeyboardInput& k : injected) {
    EXPECT_EQ(k.vk, os::kVkUnassigned07);
    EXPECT_EQ(k.scan, 0);
    EXPECT_EQ(k.time, 0u);
    EXPECT_EQ(k.extra_info, kOwnInputMarker);
  }
  EXPECT_EQ(injected[0].flags, 0u);
  EXPECT_EQ(injected[1].flags, os::kKeyeventfKeyUp);
}

TEST_F(KeyCaptureWorkerTest, APickForegroundSaysWhetherTheWindowRunsHigherThanThisProgram) {
  auto program = [this](const char* path, std::uint32_t integrity, bool accessible) {
    os::ProgramStart start;
    start.image_path = path;
    start.integrity = integrity;
    start.accessible = accessible;
    return desktop_.processes().start_program(start);
  };
  const std::uint32_t elevated = program("C:\\Windows\\System32\\mmc.exe", os::kIntegrityHigh, true);
  const std::uint32_t sealed = program("C:\\Program Files\\Guard\\guard.exe", os::kIntegritySystem, false);
  const std::uint32_t low = program("C:\\Program Files\\Sandbox\\tab.exe", os::kIntegrityLow, true);
  const os::Hwnd admin = desktop_.windows().create_foreign_window({elevated, 0, "MMCMainFrame", "Services"});
  const os::Hwnd guard = desktop_.windows().create_foreign_window({sealed, 0, "GuardWindow", "Guard"});
  const os::Hwnd sandbox = desktop_.windows().create_foreign_window({low, 0, "Tab", "Tab"});
  const std::vector<KeyCaptureEvent> expected{
      ev::Signal{kSignalPickForeground, 1, 0},  // high integrity
      ev::Signal{kSignalPickForeground, 0, 0},  // its level cannot be read
      ev::Signal{kSignalPickForeground, 0, 0},  // lower than this program
      ev::Signal{kSignalPickForeground, 0, 0},  // a window that is gone
  };
  EXPECT_EQ(run({msg::PickForeground{admin}, msg::PickForeground{guard}, msg::PickForeground{sandbox},
                 msg::PickForeground{0xDEAD0}}),
            expected);
}

// --- Typed triggers --------------------------------------------------------------------------

TEST_F(KeyCaptureWorkerTest, TheLongestTriggerThatEndsTheTypedTextIsHeldAndReported) {
  std::vector<CaptureMessage> messages{msg::SetTriggers{{{"ab"}, {"xab"}}, std::nullopt}};
  append(messages, keys("xab"));
  append(messages, {key(0x20)});
  append(messages, keys("ab"));
  const auto events = run(messages);
  const std::vector<KeyCaptureEvent> expected{typed_trigger("xab", notepad_, 41, true),
                                              typed_trigger("ab", notepad_, 42, true)};
  EXPECT_EQ(events, expected);
  ASSERT_EQ(state_.holds.size(), 2u);
  EXPECT_EQ(state_.holds[0], (RecordingStateAccess::Hold{notepad_, 1000, false}));
}

TEST_F(KeyCaptureWorkerTest, ATriggerGluedToAWordIsNotFound) {
  std::vector<CaptureMessage> messages{msg::SetTriggers{{{"ab"}}, std::nullopt}};
  append(messages, keys("xab"));
  append(messages, keys("1ab"));
  EXPECT_TRUE(run(messages).empty());
  EXPECT_TRUE(state_.holds.empty());
}

TEST_F(KeyCaptureWorkerTest, TheFieldSearchTriggerIsHeldAsTheSearchTrigger) {
  std::vector<CaptureMessage> messages{msg::SetTriggers{{{"qq"}, {"qqq"}}, "qqq"}};
  append(messages, keys(" qqq"));
  const auto events = run(messages);
  const std::vector<KeyCaptureEvent> expected{typed_trigger("qq", notepad_, 41, true),
                                              typed_trigger("qqq", notepad_, 42, true)};
  EXPECT_EQ(events, expected);
  ASSERT_EQ(state_.holds.size(), 2u);
  EXPECT_FALSE(state_.holds[0].is_search);
  EXPECT_TRUE(state_.holds[1].is_search);
}

TEST_F(KeyCaptureWorkerTest, LetterCaseCountsUnlessTheTriggerIgnoresIt) {
  std::vector<CaptureMessage> messages{msg::SetTriggers{{{"MFG", true}, {"Sig", false}}, std::nullopt}};
  append(messages, keys(" mfg sig"));
  const std::vector<KeyCaptureEvent> expected{typed_trigger("MFG", notepad_, 41, true)};
  EXPECT_EQ(run(messages), expected);
}

TEST_F(KeyCaptureWorkerTest, TheFieldSearchTriggerComesBeforeAClipTriggerOfTheSameLength) {
  std::vector<CaptureMessage> messages{msg::SetTriggers{{{"QQQ", true}}, "qqq"}};
  append(messages, keys(" qqq"));
  const std::vector<KeyCaptureEvent> expected{typed_trigger("qqq", notepad_, 41, true)};
  EXPECT_EQ(run(messages), expected);
  ASSERT_EQ(state_.holds.size(), 1u);
  EXPECT_TRUE(state_.holds[0].is_search);
}

TEST_F(KeyCaptureWorkerTest, TheTypedTextKeepsOnlyWhatTheLongestTriggerNeeds) {
  // One more than the longest trigger: after "zzzab" the buffer holds "zab", so "ab" is still
  // known to follow a letter.
  std::vector<CaptureMessage> messages{msg::SetTriggers{{{"ab"}}, std::nullopt}};
  append(messages, keys("zzzab"));
  EXPECT_TRUE(run(messages).empty());
}

TEST_F(KeyCaptureWorkerTest, BackspacePathsResetTheWatchAndCutTheText) {
  use_layout(os::kLayoutGerman);
  struct Case {
    const char* name;
    std::vector<CaptureMessage> keys;
    std::vector<KeyCaptureEvent> events;
  };
  const std::vector<Case> cases{
      // Removing the last character resets; the next "ab" starts clean.
      {"last character", {key('X'), key(0x08), key('A'), key('B')},
       {ev::Trigger{ev::TriggerReset{}}, typed_trigger("ab", notepad_, 41, true)}},
      // Backspace on nothing: the field's text before the caret is unknown, so only the tolerant
      // lookup finds a trigger.
      {"empty text", {key(0x08), key('A'), key('B')},
       {ev::Trigger{ev::TriggerReset{}}, typed_trigger("ab", notepad_, 41, false)}},
      // Backspace over a waiting dead key drops it and cuts the text, without a reset.
      {"dead key", {key(kVkDeadAcute), key(0x08), key('A'), key('B')}, {typed_trigger("ab", notepad_, 41, false)}},
      // One character removed of two: no reset, and "x" still glues.
      {"one of two", {key('Y'), key('X'), key(0x08), key('A'), key('B')}, {}},
  };
  for (const Case& c : cases) {
    state_.last_id = 40;
    std::vector<CaptureMessage> messages{msg::SetTriggers{{{"ab"}}, std::nullopt}};
    append(messages, c.keys);
    EXPECT_EQ(run(messages), c.events) << c.name;
  }
}

TEST_F(KeyCaptureWorkerTest, WordEndsStartCleanWhileNavigationAndShortcutsReset) {
  struct Case {
    const char* name;
    CaptureMessage between;
    std::vector<KeyCaptureEvent> events;
  };
  const std::vector<Case> cases{
      {"tab", key(0x09), {typed_trigger("ab", notepad_, 41, true)}},
      {"enter", key(0x0D), {typed_trigger("ab", notepad_, 41, true)}},
      {"ctrl+a", key('A', msg::kModifierCtrl), {typed_trigger("ab", notepad_, 41, true)}},
      {"arrow", key(0x25), {ev::Trigger{ev::TriggerReset{}}, typed_trigger("ab", notepad_, 41, false)}},
      {"ctrl+c", key('C', msg::kModifierCtrl), {ev::Trigger{ev::TriggerReset{}}, typed_trigger("ab", notepad_, 41, false)}},
      {"shift", key(os::kVkShift, msg::kModifierShift), {}},  // ignored: "x" still glues
  };
  for (const Case& c : cases) {
    state_.last_id = 40;
    std::vector<CaptureMessage> messages{msg::SetTriggers{{{"ab"}}, std::nullopt}, key('X'), c.between};
    append(messages, keys("ab"));
    EXPECT_EQ(run(messages), c.events) << c.name;
  }
}

TEST_F(KeyCaptureWorkerTest, DeadKeysComposeWithTheNextCharacter) {
  use_layout(os::kLayoutGerman);
  struct Case {
    const char* name;
    std::vector<TriggerText> triggers;
    std::vector<CaptureMessage> keys;
    std::vector<KeyCaptureEvent> events;
  };
  const std::vector<Case> cases{
      {"acute then e", {{"caf\xC3\xA9"}}, {key('C'), key('A'), key('F'), key(kVkDeadAcute), key('E')},
       {typed_trigger("caf\xC3\xA9", notepad_, 41, true)}},
      {"circumflex then e", {{"\xC3\xAA"}}, {key(kVkDeadCircumflex), key('E')},
       {typed_trigger("\xC3\xAA", notepad_, 41, true)}},
      {"circumflex then space", {{"a^"}}, {key('A'), key(kVkDeadCircumflex), key(0x20)},
       {typed_trigger("a^", notepad_, 41, true)}},
      {"accent that does not compose", {{"^x"}}, {key(kVkDeadCircumflex), key('X')},
       {typed_trigger("^x", notepad_, 41, true)}},
      // A second dead key cuts the text: "ab" after it is found only by the tolerant lookup (a
      // key without text drops the waiting accent).
      {"two dead keys", {{"ab"}}, {key('X'), key(kVkDeadAcute), key(kVkDeadCircumflex), key(kVkNoText), key('A'), key('B')},
       {typed_trigger("ab", notepad_, 41, false)}},
      {"one dead key", {{"ab"}}, {key('X'), key(kVkDeadAcute), key(kVkNoText), key('A'), key('B')}, {}},
      {"altgr character", {{"a@"}}, {key('A'), key('Q', msg::kModifierCtrl | msg::kModifierAlt)},
       {typed_trigger("a@", notepad_, 41, true)}},
  };
  for (const Case& c : cases) {
    state_.last_id = 40;
    std::vector<CaptureMessage> messages{msg::SetTriggers{c.triggers, std::nullopt}};
    append(messages, c.keys);
    EXPECT_EQ(run(messages), c.events) << c.name;
  }
}

TEST_F(KeyCaptureWorkerTest, KeysTypedIntoTheProgramsOwnWindowsNeverCompleteATrigger) {
  const os::Hwnd own = desktop_.windows().create_foreign_window(
      {desktop_.processes().get_current_process_id(), 0, "Quillmere.Test", "own"});
  std::vector<CaptureMessage> messages{msg::SetTriggers{{{"ab"}}, std::nullopt}};
  window_ = own;
  append(messages, keys(" ab"));
  window_ = notepad_;
  append(messages, keys("x"));
  window_ = own;
  append(messages, keys("q"));  // a known start: "x" no longer glues to what follows
  window_ = notepad_;
  append(messages, keys("ab"));
  const std::vector<KeyCaptureEvent> expected{typed_trigger("ab", notepad_, 41, true)};
  EXPECT_EQ(run(messages), expected);
  EXPECT_EQ(state_.holds.size(), 1u);
}

TEST_F(KeyCaptureWorkerTest, ATriggerThatCannotBeHeldIsLoggedAndNotReported) {
  state_.holding = false;
  std::vector<CaptureMessage> messages{msg::SetTriggers{{{"ab"}}, std::nullopt}};
  append(messages, keys("ab"));
  EXPECT_TRUE(run(messages).empty());
  EXPECT_EQ(state_.holds.size(), 1u);
  EXPECT_TRUE(log_.has(spdlog::level::info,
                       "a typed trigger is not held: the watch is off, or the popup, a pick or a field has the keys"));
}

TEST_F(KeyCaptureWorkerTest, WithoutTriggersTypingIsNotFollowedAndInterruptionsAreQuiet) {
  std::vector<CaptureMessage> messages{msg::TypingInterrupted{}, key(0x08), key(0x25)};
  append(messages, keys("ab"));
  append(messages, {msg::SetTriggers{{{"ab"}}, std::nullopt}, msg::TypingInterrupted{}, key('X'), msg::ResetTyping{}});
  append(messages, keys("ab"));
  const std::vector<KeyCaptureEvent> expected{ev::Trigger{ev::TriggerReset{}}, typed_trigger("ab", notepad_, 41, true)};
  EXPECT_EQ(run(messages), expected);
}

// --- Field queries ---------------------------------------------------------------------------

TEST_F(KeyCaptureWorkerTest, AFieldQueryFollowsTheTextAndBackspaceOnEmptyEndsIt) {
  use_layout(os::kLayoutGerman);
  std::vector<CaptureMessage> messages{
      msg::SetTriggers{{{"ab"}}, std::nullopt},
      msg::Forward{query_event(ev::QueryBegun{7, notepad_}, 1)},
      key('A'), key(kVkDeadAcute), key('E'), key(0x25), key(os::kVkShift, msg::kModifierShift),
      key(kVkDeadCircumflex), key(0x08),  // drops the waiting accent only
      key(0x08), key(0x08), key(0x08)};
  append(messages, keys("ab"));  // the query ended: typing goes to the watch again, its start cut
  const std::vector<KeyCaptureEvent> expected{
      query_event(ev::QueryBegun{7, notepad_}, 1),
      query_event(ev::QueryText{"a", 7}),
      query_event(ev::QueryText{"a\xC3\xA9", 7}),
      query_event(ev::QueryText{"a", 7}),
      query_event(ev::QueryText{"", 7}),
      query_event(ev::QueryEnded{7}),
      typed_trigger("ab", notepad_, 41, false),
  };
  EXPECT_EQ(run(messages), expected);
  EXPECT_EQ(state_.closed_queries, std::vector<std::uint64_t>{7});
}

TEST_F(KeyCaptureWorkerTest, AQueryClosesOnlyForItsOwnId) {
  std::vector<CaptureMessage> messages{
      msg::SetTriggers{{{"ab"}}, std::nullopt},
      msg::Forward{query_event(ev::QueryBegun{7, notepad_}, 1)},
      key('A'),
      msg::Forward{query_event(ev::QueryEnded{3})},  // a query that is no longer current
      key('B'),
      msg::Forward{query_event(ev::QueryMove{7, true}, 1)},
      msg::Forward{query_event(ev::QueryAccept{7}, 1)}};
  append(messages, keys("ab"));  // a clean start after the accepted query
  const std::vector<KeyCaptureEvent> expected{
      query_event(ev::QueryBegun{7, notepad_}, 1),
      query_event(ev::QueryText{"a", 7}),
      query_event(ev::QueryEnded{3}),
      query_event(ev::QueryText{"ab", 7}),
      query_event(ev::QueryMove{7, true}, 1),
      query_event(ev::QueryAccept{7}, 1),
      typed_trigger("ab", notepad_, 41, true),
  };
  EXPECT_EQ(run(messages), expected);
  EXPECT_TRUE(state_.closed_queries.empty());
}

TEST_F(KeyCaptureWorkerTest, AQueryClosedWithoutAMessageNoLongerTakesTheTypedText) {
  state_.query_open_answers = {true, false};
  std::vector<CaptureMessage> messages{
      msg::SetTriggers{{{"ab"}}, std::nullopt},
      msg::Forward{query_event(ev::QueryBegun{7, notepad_}, 1)},
      key('X')};
  append(messages, keys("ab"));  // the popup's capture closed the query before the "a"
  const std::vector<KeyCaptureEvent> expected{
      query_event(ev::QueryBegun{7, notepad_}, 1),
      query_event(ev::QueryText{"x", 7}),
      typed_trigger("ab", notepad_, 41, false),  // what stood before the caret is not known
  };
  EXPECT_EQ(run(messages), expected);
  EXPECT_EQ(state_.asked_queries, (std::vector<std::uint64_t>{7, 7}));
  EXPECT_TRUE(state_.closed_queries.empty());
}

TEST_F(KeyCaptureWorkerTest, AHandlerThatThrowsDoesNotStopTheWorker) {
  auto calls = std::make_shared<int>(0);
  auto handler = std::make_shared<const std::function<void(const KeyCaptureEvent&)>>(
      [calls](const KeyCaptureEvent&) {
        if (++*calls == 1) throw std::runtime_error("page gone");
      });
  auto channel = std::make_optional(make_capture_channel());
  std::thread worker([this, handler, receiver = std::move(channel->receiver)]() mutable {
    run_key_capture_worker(std::move(receiver), {desktop_.input(), desktop_.windows(), desktop_.processes(), state_,
                                                 handler});
  });
  (void)channel->sender.send(msg::KeysLost{});
  (void)channel->sender.send(msg::KeysLost{});
  channel.reset();
  worker.join();
  EXPECT_EQ(*calls, 2);
  EXPECT_TRUE(log_.contains("page gone"));
}

// --- In the service: the hooks, the real state and this worker --------------------------------

class KeyCaptureWorkerInServiceTest : public ::testing::Test {
 protected:
  KeyCaptureWorkerInServiceTest() {
    editor_ = desktop_.windows().create_foreign_window({kWorkerNotepad, 0, "Notepad", "Untitled - Notepad"});
    desktop_.windows().user_activates(editor_);
    os::ForeignWindow popup{desktop_.processes().get_current_process_id(), 0, "Quillmere.Popup", "Quillmere"};
    popup.rect = {1000, 100, 1400, 600};
    popup.ex_style = os::kWsExNoActivate;
    popup_ = desktop_.windows().create_foreign_window(popup);
  }

  // Waits until the handler saw `count` events of kind T (at most ten seconds); those events.
  template <typename T>
  std::vector<T> events(std::size_t count) {
    std::unique_lock lock(mutex_);
    std::vector<T> found;
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      found.clear();
      for (const KeyCaptureEvent& event : seen_)
        if (const T* t = std::get_if<T>(&event)) found.push_back(*t);
      return found.size() >= count;
    });
    return found;
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_;
  os::Hwnd editor_ = 0;
  os::Hwnd popup_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<KeyCaptureEvent> seen_;
  std::vector<std::string> handler_threads_;
  KeyCapture capture_{KeyCaptureSystem{desktop_.threads(), desktop_.windows(), desktop_.input(), desktop_.win_events(),
                                       desktop_.processes()},
                      std::make_shared<const std::function<void(const KeyCaptureEvent&)>>(
                          [this](const KeyCaptureEvent& event) {
                            std::lock_guard lock(mutex_);
                            seen_.push_back(event);
                            handler_threads_.push_back(current_thread_name());
                            changed_.notify_all();
                          })};
};

TEST_F(KeyCaptureWorkerInServiceTest, ATriggerTypedIntoAnotherProgramIsHeldInTheState) {
  ASSERT_TRUE(capture_.start_key_capture());
  capture_.set_typing_watch(true, true, {{"mfg", false}}, std::nullopt);
  desktop_.input().type_text("Regards, mfg");
  const auto got = events<ev::Trigger>(1);
  ASSERT_EQ(got.size(), 1u);
  const auto* typed = std::get_if<ev::TriggerTyped>(&got[0].kind);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->text, "mfg");
  EXPECT_EQ(typed->window, editor_);
  EXPECT_TRUE(typed->exact);
  EXPECT_EQ(capture_.confirm_trigger_offer(typed->id, 77), 1) << "the worker held the offer it reported";
  EXPECT_EQ(desktop_.input().text_received(editor_), "Regards, mfg") << "typed keys pass";
  std::lock_guard lock(mutex_);
  EXPECT_EQ(seen_.size(), 1u);
  EXPECT_EQ(handler_threads_, std::vector<std::string>{kKeyCaptureWorkerName});
}

TEST_F(KeyCaptureWorkerInServiceTest, ThePopupGetsTheKeysAsTheTargetsLayoutTypesThem) {
  desktop_.input().set_thread_layout(desktop_.windows().get_window_thread_process_id(editor_).thread_id,
                                     os::kLayoutGerman);
  ASSERT_TRUE(capture_.capture_keys_for_popup(editor_, popup_));
  ASSERT_TRUE(desktop_.windows().wait_until_idle());
  desktop_.input().type_text("@z");
  const auto keys = events<ev::Key>(2);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (ev::Key{"@", "KeyQ", false, false, false, false, false, std::nullopt}));
  EXPECT_EQ(keys[1], (ev::Key{"z", "KeyY", false, false, false, false, false, std::nullopt}));
  EXPECT_EQ(desktop_.input().text_received(editor_), "") << "the keys went to the popup only";
}

}  // namespace
}  // namespace qm::platform
