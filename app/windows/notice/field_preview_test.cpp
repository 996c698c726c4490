// Field previews in the notice window over a real start: the clips offered for a field one after
// another, the replies field assist gets, the capture rule, and the end of a search.
#include "app/windows/notice/field_preview.h"

#include "app/windows/notice/show_toast.h"
#include "app/windows/notice/testing/notice_fixture.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {
namespace {

using testing_notice::NoticeFixture;

constexpr core::ScreenRect kBesideCaret{300, 240, 380, 44};
// An offer keeps the caret it was opened at; its preview is placed below it as a typed trigger's is.
constexpr core::ScreenRect kOfferCaret{316, 224, 2, 20};

class FieldPreviewTest : public NoticeFixture {
 public:
  void SetUp() override {
    NoticeFixture::SetUp();
    // The start registers field assist's record; the previews' seams are the test's.
    assist_ = shell_.state().find<FieldAssistRecord>();
    ASSERT_TRUE(assist_);
    FieldAssistSeams& seams = assist_->seams;
    seams.channel = [this](FieldAssistReply reply) {
      std::lock_guard lock(replies_mutex_);
      replies_.push_back(std::move(reply));
      return true;
    };
    seams.watched_field_key = [] { return std::optional<std::string>("editor|email"); };
    seams.withdraw_trigger_offer = [this] { ++withdrawn_; };
    seams.reset_field_search_pick = [this] { ++picks_reset_; };
    seams.current_trigger_offer = [] { return std::uint64_t{7}; };
    notice_->windows_build = [] { return 19045u; };
  }
  Id clip(std::string text, bool masked = false) {
    CapturedClip captured;
    captured.content = to_bytes(text);
    captured.size_bytes = text.size();
    captured.masked = masked;
    if (masked) captured.masked_by = MaskedBy{MaskedBy::MarkedPrivate{}};
    auto stored = state_->store->insert_captured(std::move(captured));
    EXPECT_TRUE(stored);
    return stored ? stored->clip.id : Id{};
  }
  void offer(std::vector<Id> clips, bool lead = false) {
    FieldOffer& s = assist_->offer;
    std::lock_guard lock(s.lock);
    s.state = FieldOfferState::Offered;
    s.candidates = std::move(clips);
    s.lead = lead;
    if (lead) s.lead_text = "qqq";
    s.field_key = "editor|email";
    s.field_window = editor_;
    s.anchor = kOfferCaret;
  }
  void next(bool advance) {
    notice_field_offer(*assist_, shell_, advance);
    settle();
  }
  ordered_json position() { return last("notice:preview").value("position", ordered_json()); }
  TriggerPreviewRequest trigger_request(std::uint64_t offer) {
    FieldPreview preview;
    preview.text = {ClipLabel::Kind::Title, "Greeting", {}};
    preview.accept_key = {"Tab"};
    return {{preview, kBesideCaret, notice_, assist_}, 3, offer};
  }
  std::vector<FieldAssistReply> replies() {
    std::lock_guard lock(replies_mutex_);
    return replies_;
  }
  os::WindowSnapshot look() { return desktop_.windows().snapshot(window("notice")).value(); }

  std::shared_ptr<FieldAssistRecord> assist_;
  std::mutex replies_mutex_;
  std::vector<FieldAssistReply> replies_;
  int withdrawn_ = 0;
  int picks_reset_ = 0;
};

TEST_F(FieldPreviewTest, ThreeOfferedClipsShowOneAfterAnotherThenTheOfferHides) {
  page_ready();
  offer({clip("Kind regards"), clip("Best wishes"), clip("Cheers")});
  next(false);
  const ordered_json first = last("notice:preview");
  EXPECT_EQ(first["text"], (ordered_json{{"kind", "text"}, {"text", "Kind regards"}}));
  EXPECT_EQ(first["acceptKey"], (ordered_json{"Tab"}));
  EXPECT_EQ(first["toggleKey"], (ordered_json{"Ctrl", "Space"}));
  EXPECT_EQ(first["announce"], "shown");
  EXPECT_EQ(position(), (ordered_json{{"index", 1}, {"count", 3}}));
  const std::uint64_t n = first["showing"];
  EXPECT_EQ(n, notice_->preview_token.load());
  ASSERT_FALSE(replies().empty());
  EXPECT_EQ(std::get<OfferPreviewReply>(replies().back()), (OfferPreviewReply{"editor|email", true, n}));
  // Below the caret, letting clicks through, hidden from screen capture, never in front.
  EXPECT_EQ(rect(), (os::Rect{300, 240, 700, 304}));
  EXPECT_TRUE(look().ex_style & os::kWsExTransparent);
  EXPECT_EQ(look().display_affinity, os::kWdaExcludeFromCapture);
  EXPECT_EQ(desktop_.windows().get_foreground_window(), editor_);

  next(true);
  EXPECT_EQ(position(), (ordered_json{{"index", 2}, {"count", 3}}));
  next(true);
  EXPECT_EQ(position(), (ordered_json{{"index", 3}, {"count", 3}}));
  const int withdrawn = withdrawn_;
  next(true);
  EXPECT_EQ(events("notice:preview").size(), 3u);
  EXPECT_EQ(picks_reset_, 1);
  EXPECT_EQ(withdrawn_, withdrawn + 1);
  EXPECT_EQ(assist_->offer.state, FieldOfferState::Offered);
}

TEST_F(FieldPreviewTest, OneClipHasNoPositionAndAMaskedOneShowsWhyItIsMasked) {
  page_ready();
  offer({clip("secret", true)});
  next(false);
  EXPECT_FALSE(last("notice:preview").contains("position"));
  EXPECT_EQ(last("notice:preview")["text"], (ordered_json{{"kind", "masked"}, {"maskedBy", {{"by", "markedPrivate"}}}}));
}

TEST_F(FieldPreviewTest, ALeadTheTypingWatchDoesNotOfferIsDroppedForTheFirstClip) {
  page_ready();
  offer({clip("Kind regards"), clip("Best wishes")}, true);
  next(false);
  EXPECT_EQ(position(), (ordered_json{{"index", 1}, {"count", 2}}));
  EXPECT_EQ(last("notice:preview")["text"]["text"], "Kind regards");
  EXPECT_FALSE(assist_->offer.lead);
}

TEST_F(FieldPreviewTest, AClipThatIsGoneEndsTheOffer) {
  int ended = 0;
  assist_->seams.end_field_offer = [&] { ++ended; };
  page_ready();
  offer({Id::random_v4()});
  next(false);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(events("notice:preview").empty());
}

TEST_F(FieldPreviewTest, APreviewBeforeThePageIsReadyOrForAnOldOfferIsAnsweredNotShown) {
  post_notice_preview(notice_, trigger_request(7));
  settle();
  EXPECT_EQ(std::get<TriggerPreviewReply>(replies().back()), (TriggerPreviewReply{3, false, 0}));
  EXPECT_FALSE(shown());
  page_ready();
  post_notice_preview(notice_, trigger_request(6));
  settle();
  EXPECT_EQ(std::get<TriggerPreviewReply>(replies().back()), (TriggerPreviewReply{3, false, 0}));
  EXPECT_FALSE(shown());
  post_notice_preview(notice_, trigger_request(7));
  settle();
  EXPECT_TRUE(std::get<TriggerPreviewReply>(replies().back()).shown);
  EXPECT_TRUE(shown());
}

TEST_F(FieldPreviewTest, APreviewIsExcludedFromCaptureUnlessAnAssistiveToolReadsTheScreen) {
  struct Row {
    const char* what;
    bool magnifier;
    std::optional<std::uint32_t> screen_reader;
    std::uint32_t build;
    std::uint32_t affinity;
    std::size_t calls;
  };
  const Row rows[] = {
      {"plain", false, std::nullopt, 19041, os::kWdaExcludeFromCapture, 1},
      {"the Magnifier runs", true, std::nullopt, 19045, os::kWdaNone, 1},
      {"a screen reader", false, 1u, 19045, os::kWdaNone, 1},
      {"the screen-reader flag off", false, 0u, 19045, os::kWdaExcludeFromCapture, 1},
      {"an older build", false, std::nullopt, 18363, os::kWdaNone, 0},
  };
  page_ready();
  std::optional<os::Hwnd> magnifier;
  for (const Row& row : rows) {
    if (row.magnifier && !magnifier)
      magnifier = desktop_.windows().create_foreign_window({.process_id = 4, .class_name = "MagUIClass", .title = ""});
    if (!row.magnifier && magnifier) desktop_.windows().destroy_foreign_window(*std::exchange(magnifier, std::nullopt));
    desktop_.windows().set_system_parameter(os::kSpiGetScreenReader, row.screen_reader);
    notice_->windows_build = [build = row.build] { return build; };
    const std::size_t before = look().display_affinity_calls;
    post_notice_preview(notice_, trigger_request(7));
    settle();
    EXPECT_EQ(look().display_affinity, row.affinity) << row.what;
    EXPECT_EQ(look().display_affinity_calls - before, row.calls) << row.what;
    // A toast always lets capture see the window again.
    show_toast(shell_, Toast{"toast.copyFailed"});
    settle();
    EXPECT_EQ(look().display_affinity, os::kWdaNone) << row.what;
  }
}

TEST_F(FieldPreviewTest, ANewerNoticeReplacesThePreviewAndAnOldClearDoesNothing) {
  page_ready();
  post_notice_preview(notice_, trigger_request(7));
  settle();
  const std::uint64_t n = std::get<TriggerPreviewReply>(replies().back()).number;
  show_toast(shell_, Toast{"toast.copyFailed"});
  settle();
  EXPECT_EQ(std::get<PreviewReplaced>(replies().back()), (PreviewReplaced{n}));
  EXPECT_FALSE(look().ex_style & os::kWsExTransparent) << "the toast takes clicks again";
  post_notice_clear(notice_, n);
  settle();
  EXPECT_TRUE(events("notice:clear").empty());
  EXPECT_EQ(last("notice:show")["message"]["key"], "toast.copyFailed");
}

TEST_F(FieldPreviewTest, AnEndedSearchClearsItsPreviewAndAnswersItsWaiter) {
  page_ready();
  std::vector<FieldPickWaiters::End> ends;
  assist_->pick_waiters.waiters["pick-1"] = [&](FieldPickWaiters::End end) {
    ends.push_back(end);
    return true;
  };
  assist_->pick_waiters.pending.emplace("pick-1", "email");
  std::uint64_t stopped = 0;
  assist_->seams.stop_search_capture = [&](std::uint64_t token) { stopped = token; };
  assist_->search.generation.store(4);
  FieldPreview preview;
  preview.search = FieldSearchList{{{ClipLabel::Kind::Title, "Address", {}}}, 0, false, true};
  show_notice_preview_task({{preview, kBesideCaret, notice_, assist_}, 4});
  settle();
  ASSERT_TRUE(assist_->search.preview_number);
  const std::uint64_t n = *assist_->search.preview_number;
  EXPECT_EQ(last("notice:preview")["search"],
            (ordered_json{{"hits", {{{"kind", "title"}, {"text", "Address"}}}}, {"selected", 0}, {"emptyQuery", false},
                          {"above", true}}));
  {
    std::lock_guard lock(assist_->search.lock);
    assist_->search.pending = FieldSearchRecord::PendingCapture{"addr", {}, 99};
  }
  end_pick_session(*assist_, shell_);
  settle();
  EXPECT_EQ(stopped, 99u);
  EXPECT_EQ(ends, (std::vector<FieldPickWaiters::End>{{"email", false}}));
  EXPECT_EQ(last("notice:clear"), n);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(answer_pick_waiter(assist_->pick_waiters, "pick-2", "x"));

  // A search that moved on before its preview's job ran shows nothing.
  assist_->search.generation.store(5);
  show_notice_preview_task({{preview, kBesideCaret, notice_, assist_}, 4});
  settle();
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace qm::app
