#include "platform/key_capture/capture_keyboard_proc.h"

#include "os/simulated/keyboard_layouts.h"
#include "platform/key_capture/testing/capture_fixture.h"

namespace qm::platform {
namespace {

namespace msg = capture_message;
namespace ev = capture_event;
using testing::CapturedMessages;

constexpr std::uint32_t kVkB = 0x42;
constexpr std::uint32_t kVkX = 0x58;
constexpr std::uint32_t kVkUp = 0x26;
constexpr std::uint32_t kVkDown = 0x28;
constexpr std::uint64_t kToken = 9;

bool got_key(const std::vector<std::uint32_t>& keys, std::uint32_t vk) {
  return std::find(keys.begin(), keys.end(), vk) != keys.end();
}

// The modes of the keyboard hook outside the popup: field queries, trigger holds, field
// captures, the pick and the picture paste, each deciding which keys the editor still gets.
class KeyModesTest : public testing::CaptureFixture {
 protected:
  KeyModesTest() {
    notice_ = own_window({1500, 500, 1800, 600});
    capture_.set_own_windows(notice_, 0);
  }
  void watch() {
    ASSERT_TRUE(capture_.start_key_capture());
    capture_.set_typing_watch(true, true, {TriggerText{"sig"}}, std::nullopt);
  }
  std::vector<ev::Query> queries(std::size_t count) {
    auto seen = seen_.wait_until(
        [&](const auto& m) { return CapturedMessages::forwarded<ev::Query>(m).size() >= count; });
    return CapturedMessages::forwarded<ev::Query>(seen);
  }
  std::vector<ev::Signal> signals(std::size_t count) {
    auto seen = seen_.wait_until(
        [&](const auto& m) { return CapturedMessages::forwarded<ev::Signal>(m).size() >= count; });
    return CapturedMessages::forwarded<ev::Signal>(seen);
  }
  std::vector<ev::TriggerOfferEnded> offers_ended(std::size_t count) {
    auto seen = seen_.wait_until(
        [&](const auto& m) { return CapturedMessages::forwarded<ev::Trigger>(m).size() >= count; });
    std::vector<ev::TriggerOfferEnded> out;
    for (const auto& t : CapturedMessages::forwarded<ev::Trigger>(seen))
      if (const auto* e = std::get_if<ev::TriggerOfferEnded>(&t.kind)) out.push_back(*e);
    return out;
  }

  os::Hwnd notice_ = 0;
};

TEST_F(KeyModesTest, InAFieldQueryTheArrowsMoveTheSelectionAndNeverReachTheField) {
  watch();
  const auto id = capture_.begin_field_query(editor_);
  ASSERT_TRUE(id);
  input().type_text("ab");
  input().key_down(kVkDown);
  input().key_repeat(kVkDown, 1);
  input().key_up(kVkDown);
  input().press(kVkUp);
  input().press(os::kVkReturn);
  const auto got = queries(5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], (ev::Query{ev::QueryBegun{*id, editor_}, 0}));
  EXPECT_EQ(got[1], (ev::Query{ev::QueryMove{*id, true}, 1}));
  EXPECT_EQ(got[2], (ev::Query{ev::QueryMove{*id, true}, 1})) << "a held arrow moves again";
  EXPECT_EQ(got[3], (ev::Query{ev::QueryMove{*id, false}, 1}));
  EXPECT_EQ(got[4], (ev::Query{ev::QueryAccept{*id}, 1}));
  EXPECT_EQ(input().text_received(editor_), "ab") << "typing goes on in the field";
  EXPECT_EQ(CapturedMessages::of<msg::TypedKey>(seen_.snapshot()).size(), 2u);
  const auto keys = keys_down_received(editor_);
  EXPECT_FALSE(got_key(keys, kVkDown) || got_key(keys, kVkUp) || got_key(keys, os::kVkReturn));
  EXPECT_FALSE(capture_.field_query_open(*id));
}

TEST_F(KeyModesTest, EscapeCancelsAFieldQueryAndAShortcutEndsIt) {
  watch();
  const struct {
    std::vector<std::uint32_t> held;
    std::uint32_t vk;
    bool taken;
    bool cancelled;
  } rows[] = {{{}, os::kVkEscape, true, true}, {{os::kVkControl}, kVkB, false, false}};
  for (const auto& row : rows) {
    seen_.clear();
    const auto id = capture_.begin_field_query(editor_);
    ASSERT_TRUE(id);
    for (std::uint32_t held : row.held) input().key_down(held);
    input().press(row.vk);
    for (std::uint32_t held : row.held) input().key_up(held);
    const auto got = queries(2);
    ASSERT_EQ(got.size(), 2u);
    if (row.cancelled)
      EXPECT_EQ(got[1], (ev::Query{ev::QueryCancel{*id}, 1}));
    else
      EXPECT_EQ(got[1], (ev::Query{ev::QueryEnded{*id}, 1}));
    EXPECT_EQ(got_key(keys_down_received(editor_), row.vk), !row.taken) << row.vk;
  }
}

TEST_F(KeyModesTest, AQueryThatKeepsItsKeysTakesTheTypedCharacters) {
  watch();
  const auto id = capture_.begin_field_query(editor_);
  ASSERT_TRUE(id);
  capture_.keep_field_query_keys(*id);
  input().type_text("ab");
  EXPECT_EQ(seen_.wait_for<msg::TypedKey>(2).size(), 2u);
  EXPECT_EQ(input().text_received(editor_), "");
}

TEST_F(KeyModesTest, TheAcceptKeyOfAHeldTriggerIsTakenAndAConfirmationThenAnswersTaken) {
  watch();
  const HeldOffer offer = capture_.hold_trigger_offer(editor_, false);
  ASSERT_TRUE(offer.held);
  input().press(os::kVkTab);
  EXPECT_EQ(offers_ended(1), (std::vector<ev::TriggerOfferEnded>{{0, 0, 0}}));
  EXPECT_FALSE(got_key(keys_down_received(editor_), os::kVkTab));
  EXPECT_FALSE(CapturedMessages::of<msg::ResetTyping>(seen_.snapshot()).empty());
  EXPECT_EQ(capture_.confirm_trigger_offer(offer.id, 77), 2);
  EXPECT_EQ(capture_.confirm_trigger_offer(offer.id + 1, 77), 0);
}

TEST_F(KeyModesTest, TheSearchTriggersAcceptKeyOpensAFieldQueryUnderTheHoldsId) {
  watch();
  const HeldOffer offer = capture_.hold_trigger_offer(editor_, true);
  ASSERT_TRUE(offer.held);
  input().press(os::kVkTab);
  EXPECT_EQ(queries(1), (std::vector<ev::Query>{{ev::QueryBegun{offer.id, editor_}, 1}}));
  EXPECT_TRUE(capture_.field_query_open(offer.id));
}

TEST_F(KeyModesTest, ReleasingAnAcceptedSearchTriggerCountsAsAcceptedAndEndsItsQuery) {
  watch();
  const HeldOffer offer = capture_.hold_trigger_offer(editor_, true);
  ASSERT_TRUE(offer.held);
  input().press(os::kVkTab);
  ASSERT_EQ(queries(1).size(), 1u);
  EXPECT_TRUE(capture_.release_trigger_offer(offer.id));
  EXPECT_FALSE(capture_.field_query_open(offer.id));
  EXPECT_EQ(queries(2).back(), (ev::Query{ev::QueryEnded{offer.id}, 0}));
  EXPECT_FALSE(capture_.release_trigger_offer(offer.id)) << "released once";
}

TEST_F(KeyModesTest, EscapeWhileATriggersPreviewShowsIsTakenAndEndsTheHold) {
  watch();
  const HeldOffer offer = capture_.hold_trigger_offer(editor_, false);
  ASSERT_EQ(capture_.confirm_trigger_offer(offer.id, 31), 1);
  capture_.mark_trigger_preview_shown(31, 4);
  input().press(os::kVkEscape);
  EXPECT_EQ(offers_ended(1), (std::vector<ev::TriggerOfferEnded>{{1, 0, 31}}));
  EXPECT_FALSE(got_key(keys_down_received(editor_), os::kVkEscape));
  EXPECT_EQ(capture_.confirm_trigger_offer(offer.id, 31), 0) << "the hold is gone";
}

TEST_F(KeyModesTest, AnUnconfirmedHoldEndsAtAKeyPressedMoreThanOneAndAHalfSecondsLater) {
  watch();
  const HeldOffer offer = capture_.hold_trigger_offer(editor_, false);
  ASSERT_TRUE(offer.held);
  desktop_.clock().advance(std::chrono::milliseconds(1600));
  input().press(os::kVkTab);
  EXPECT_EQ(offers_ended(1), (std::vector<ev::TriggerOfferEnded>{{1, 0, 0}}));
  EXPECT_TRUE(got_key(keys_down_received(editor_), os::kVkTab)) << "the accept key reaches the field";
}

TEST_F(KeyModesTest, TheAcceptKeyOfAnArmedFieldCaptureNeedsFourHundredMillisecondsAndTheNotice) {
  ASSERT_TRUE(capture_.start_key_capture());
  const struct {
    std::uint32_t wait_ms;
    bool notice_shown;
    bool taken;
  } rows[] = {{100, true, false}, {500, false, false}, {500, true, true}};
  for (const auto& row : rows) {
    seen_.clear();
    windows().show_window(notice_, row.notice_shown ? os::kSwShow : os::kSwHide);
    ASSERT_TRUE(capture_.capture_keys_for_field(editor_, kToken, 0));
    capture_.arm_field_capture_accept(kToken, windows().get_tick_count());
    desktop_.clock().advance(std::chrono::milliseconds(row.wait_ms));
    const std::size_t before = keys_down_received(editor_).size();
    input().press(os::kVkTab);
    const std::uint8_t reason = row.taken ? kSignalAccepted : kSignalFieldEnded;
    EXPECT_EQ(signals(1), (std::vector<ev::Signal>{{reason, 0, kToken}})) << row.wait_ms << row.notice_shown;
    EXPECT_EQ(keys_down_received(editor_).size(), before + (row.taken ? 0 : 1));
  }
}

TEST_F(KeyModesTest, APasteDoneForTheFieldCapturesTokenHandsItsKeysBack) {
  ASSERT_TRUE(capture_.start_key_capture());
  windows().show_window(notice_, os::kSwShow);
  ASSERT_TRUE(capture_.capture_keys_for_field(editor_, kToken, 0));
  capture_.arm_field_capture_accept(kToken, windows().get_tick_count());
  desktop_.clock().advance(std::chrono::milliseconds(500));
  input().press(os::kVkTab);
  ASSERT_EQ(signals(1), (std::vector<ev::Signal>{{kSignalAccepted, 0, kToken}}));
  seen_.clear();
  capture_.key_capture_paste_done(kToken + 1);  // another capture's paste
  input().press_chord({os::kVkControl}, os::kVkSpace);
  EXPECT_TRUE(CapturedMessages::forwarded<ev::Signal>(seen_.settled()).empty()) << "still accepted: the toggle passes";
  seen_.clear();
  capture_.key_capture_paste_done(kToken);
  input().press_chord({os::kVkControl}, os::kVkSpace);
  EXPECT_EQ(signals(1), (std::vector<ev::Signal>{{kSignalToggled, 0, kToken}})) << "handed back: the toggle counts again";
}

TEST_F(KeyModesTest, TheToggleKeyOfAFieldCaptureIsTakenAndItsSwitchChangesTheSignal) {
  ASSERT_TRUE(capture_.start_key_capture());
  ASSERT_TRUE(capture_.capture_keys_for_field(editor_, kToken, 0));
  input().press_chord({os::kVkControl}, os::kVkSpace);
  input().press_chord({os::kVkControl}, os::kVkSpace);
  capture_.set_field_capture_switch(kToken, true);
  input().press_chord({os::kVkControl}, os::kVkSpace);
  input().press(kVkX);
  EXPECT_EQ(signals(4), (std::vector<ev::Signal>{{kSignalToggled, 0, kToken},
                                                 {kSignalToggled, 0, kToken},
                                                 {kSignalToggledAgain, 0, kToken},
                                                 {kSignalFieldEnded, 0, kToken}}));
  const auto keys = keys_down_received(editor_);
  EXPECT_FALSE(got_key(keys, os::kVkSpace));
  EXPECT_TRUE(got_key(keys, kVkX));
}

TEST_F(KeyModesTest, ThePopupCaptureEndsEveryModeSilentlyAndForgetsTakenKeys) {
  watch();
  ASSERT_TRUE(capture_.capture_keys_for_field(editor_, kToken, 0));
  input().key_down(os::kVkControl);
  input().key_down(os::kVkSpace);  // taken for the field capture
  input().key_up(os::kVkControl);
  ASSERT_EQ(signals(1).size(), 1u);
  const auto query = capture_.begin_field_query(editor_);
  ASSERT_TRUE(query);
  ASSERT_EQ(queries(1).size(), 1u);
  seen_.clear();
  open_popup();
  EXPECT_FALSE(capture_.field_query_open(*query));
  input().key_up(os::kVkSpace);
  EXPECT_TRUE(got_key(keys_up_received(editor_), os::kVkSpace)) << "the taken key was forgotten";
  const auto seen = seen_.settled();
  EXPECT_TRUE(CapturedMessages::forwarded<ev::Query>(seen).empty());
  EXPECT_TRUE(CapturedMessages::forwarded<ev::Signal>(seen).empty());
}

TEST_F(KeyModesTest, OffersAndQueriesWaitForTheirTurn) {
  ASSERT_TRUE(capture_.start_key_capture());
  EXPECT_FALSE(capture_.begin_field_query(editor_)) << "the watch is off";
  EXPECT_FALSE(capture_.hold_trigger_offer(editor_, false).held);
  watch();
  EXPECT_FALSE(capture_.hold_trigger_offer(0, false).held) << "no window";
  const auto open = capture_.begin_field_query(editor_);
  ASSERT_TRUE(open);
  EXPECT_FALSE(capture_.begin_field_query(editor_)) << "another query is open";
  EXPECT_FALSE(capture_.hold_trigger_offer(editor_, false).held);
  capture_.end_field_query(*open);
  ASSERT_TRUE(capture_.begin_field_pick());
  EXPECT_FALSE(capture_.begin_field_query(editor_)) << "a pick runs";
  capture_.end_field_pick();
  open_popup();
  EXPECT_FALSE(capture_.begin_field_query(editor_)) << "the popup captures";
  EXPECT_FALSE(capture_.hold_trigger_offer(editor_, false).held);
}

TEST_F(KeyModesTest, EscapeEndsAPickAndTheToggleKeyTakesIt) {
  ASSERT_TRUE(capture_.begin_field_pick());
  input().press_chord({os::kVkControl}, os::kVkSpace);
  EXPECT_EQ(capture_.pick_state(), kPickTaken);
  input().press(os::kVkEscape);
  EXPECT_EQ(signals(2), (std::vector<ev::Signal>{{kSignalPickToggle, 0, 0}, {kSignalPickEnded, 0, 0}}));
  EXPECT_EQ(capture_.pick_state(), kPickNone);
  const auto keys = keys_down_received(editor_);
  EXPECT_FALSE(got_key(keys, os::kVkEscape) || got_key(keys, os::kVkSpace));
}

TEST_F(KeyModesTest, CtrlVInThePictureWindowIsReportedAndStillPasted) {
  ASSERT_TRUE(capture_.start_key_capture());
  capture_.set_picture_window(editor_);
  input().press_chord({os::kVkControl}, os::kVkV);
  input().press_chord({os::kVkControl, os::kVkShift}, os::kVkV);
  seen_.wait_until([](const auto& m) { return !m.empty(); });
  EXPECT_EQ(CapturedMessages::forwarded<ev::PictureCtrlV>(seen_.settled()),
            std::vector<ev::PictureCtrlV>{{editor_}});
  const auto keys = keys_down_received(editor_);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), os::kVkV), 2);
}

TEST_F(KeyModesTest, MoreThanSixtyFourRegisteredChordsLetTheFirstSixtyFourPass) {
  std::vector<Hotkey> chords;
  for (int f = 1; f <= 22; ++f)
    for (std::uint32_t mods : {kModCtrl, kModAlt | kModShift, kModCtrl | kModShift})
      chords.push_back({"F" + std::to_string(f), mods});
  capture_.set_passing_chords(chords);
  EXPECT_TRUE(log_.has(spdlog::level::warn, "2 registered chords past the first 64 do not pass"));
  open_popup();
  input().press_chord({os::kVkControl}, 0x70 + 21);                // F22, the 64th
  input().press_chord({os::kVkControl, os::kVkShift}, 0x70 + 21);  // the 66th: past the limit
  const auto keys = keys_down_received(editor_);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 0x70 + 21), 1);
}

TEST_F(KeyModesTest, InputMethodLayoutsAndTheScreenReaderAreReported) {
  const struct {
    std::uint64_t layout;
    bool ime;
  } rows[] = {{0x04110411, true}, {0x04120412, true}, {0x08040804, true}, {os::kLayoutGerman, false}};
  const std::uint32_t thread = windows().get_window_thread_process_id(editor_).thread_id;
  for (const auto& row : rows) {
    input().set_thread_layout(thread, row.layout);
    EXPECT_EQ(capture_.layout_uses_ime(editor_), row.ime) << std::hex << row.layout;
  }
  EXPECT_FALSE(capture_.layout_uses_ime(0)) << "the default layout is US English";
  EXPECT_FALSE(capture_.screen_reader_on());
  windows().set_system_parameter(os::kSpiGetScreenReader, 1);
  EXPECT_TRUE(capture_.screen_reader_on());
}

}  // namespace
}  // namespace qm::platform
