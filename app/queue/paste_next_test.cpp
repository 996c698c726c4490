// Paste-next over a real start: the queue's front entry goes into the editor, a queued form
// advances field by field, a picture pasted outside Explorer can be put back, and the hotkey
// refuses a second press while a paste runs.
#include "app/queue/testing/queue_road_fixture.h"
#include "core/keys/hotkey.h"
#include "os/virtual_keys.h"
#include "platform/hotkey/hotkey_slot.h"

namespace qm::app {
namespace {

using testing_queue::QueueRoadFixture;
using testing_queue::ordered_json;

class PasteNextTest : public QueueRoadFixture {
 public:
  std::string paste_next() {
    Answer answer = run("paste_next");
    return answer.ok ? ordered_json::parse(answer.text).get<std::string>() : "error: " + answer.text;
  }
  void queue_clips(std::initializer_list<Id> clips) {
    for (const Id& clip : clips) queue().queue_append(clip);
  }
  // A window of a program whose executable has this path, taking the pastes.
  os::Hwnd program_target(std::string image) {
    os::Hwnd area = 0;
    editor_window(std::move(image), os::kIntegrityMedium, &area);
    desktop_.windows().user_activates(area);
    popup_->paste_target.set(area);
    return area;
  }
};

TEST_F(PasteNextTest, OneTextIsPastedAndTheQueueIsDoneWithNothingToPutBack) {
  queue_clips({text_clip("hello")});
  EXPECT_EQ(paste_next(), "pasted");
  EXPECT_EQ(pasted(), "hello");
  EXPECT_EQ(toast_keys(), (std::vector<std::string>{"toast.queueDone"}));
  EXPECT_EQ(queue().queue_len(), 0u);
  std::lock_guard lock(state_->run->last_queue_paste_lock);
  EXPECT_FALSE(state_->run->last_queue_paste.pasted_at) << "a text is never recorded";
}

TEST_F(PasteNextTest, APictureOutsideExplorerIsRecordedAndCanBePutBack) {
  const Id first = picture_clip();
  const Id second = picture_clip();
  queue_clips({first, second});
  EXPECT_EQ(paste_next(), "pasted");
  ASSERT_EQ(toasts().size(), 1u);
  const ordered_json toast = toasts()[0];
  EXPECT_EQ(toast["key"], "toast.queuePasted");
  EXPECT_EQ(toast["actionLabel"], "toast.queuePutBack");
  ASSERT_TRUE(toast.contains("putBack"));
  const ordered_json view = value("queue_put_back", {{"token", toast["putBack"]}});
  ASSERT_EQ(view.size(), 2u);
  EXPECT_EQ(view[0]["clip"]["id"], id_text(first));
  EXPECT_EQ(view[0]["entry"], 3) << "back at the front with a new serial";
  EXPECT_EQ(value("queue_put_back", {{"token", toast["putBack"]}}).size(), 2u) << "once only";
}

TEST_F(PasteNextTest, APictureIntoExplorerIsNotRecorded) {
  program_target("C:\\Windows\\EXPLORER.EXE");
  queue_clips({picture_clip(), picture_clip()});
  EXPECT_EQ(paste_next(), "pasted");
  EXPECT_TRUE(toasts().empty()) << "an entry remains, nothing to say";
  EXPECT_EQ(paste_next(), "pasted");
  EXPECT_EQ(toast_keys(), (std::vector<std::string>{"toast.queueDone"}));
  std::lock_guard lock(state_->run->last_queue_paste_lock);
  EXPECT_FALSE(state_->run->last_queue_paste.pasted_at);
}

TEST_F(PasteNextTest, AThreeFieldFormStepsThenIsDone) {
  const Id fields[] = {text_clip("Ada"), text_clip("Lovelace"), text_clip("London")};
  queue().queue_start_batch(fields);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(paste_next(), "pasted");
  EXPECT_EQ(pasted(), "AdaLovelaceLondon");
  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0]["key"], "toast.formStep");
  EXPECT_EQ(shown[0]["args"], (ordered_json{{"number", 1}, {"count", 3}}));
  EXPECT_EQ(shown[1]["args"], (ordered_json{{"number", 2}, {"count", 3}}));
  EXPECT_EQ(shown[2]["key"], "toast.formDone");
}

TEST_F(PasteNextTest, ADeletedPendingFieldStopsTheFormAndKeepsWhatWasQueuedBefore) {
  const Id kept = text_clip("kept");
  const Id f1 = text_clip("one"), f2 = text_clip("two");
  queue_clips({kept});
  const Id fields[] = {f1, f2, kept};
  queue().queue_start_batch(fields);
  ASSERT_TRUE(state_->store->remove_clips(f1));
  EXPECT_EQ(paste_next(), "failed");
  EXPECT_EQ(pasted(), "") << "nothing is pasted";
  EXPECT_EQ(toast_keys(), (std::vector<std::string>{"toast.formStopped"}));
  EXPECT_EQ(queued_clips(), (std::vector<Id>{kept}));
  EXPECT_FALSE(queue().queue_batch());
}

TEST_F(PasteNextTest, AFormIntoTheProgramsOwnWindowIsRefusedAndTheQueueStays) {
  const Id fields[] = {text_clip("one"), text_clip("two")};
  queue().queue_start_batch(fields);
  popup_->paste_target.set(*shell_.window_handle("popup"));
  EXPECT_EQ(paste_next(), "failed");
  EXPECT_EQ(toast_keys(), (std::vector<std::string>{"toast.formWrongWindow"}));
  EXPECT_EQ(queued_clips(), (std::vector<Id>{fields[0], fields[1]}));
}

TEST_F(PasteNextTest, EmptyAndAllDeletedQueuesPasteNothing) {
  EXPECT_EQ(paste_next(), "failed");
  EXPECT_EQ(toast_keys(), (std::vector<std::string>{"toast.queueEmpty"}));
  const Id a = text_clip("a"), b = text_clip("b");
  queue_clips({a, b, a});
  ASSERT_TRUE(state_->store->remove_clips(a));
  ASSERT_TRUE(state_->store->remove_clips(b));
  EXPECT_EQ(paste_next(), "failed");
  EXPECT_EQ(queue().queue_len(), 0u);
  EXPECT_EQ(toasts().size(), 1u) << "the end is silent";
}

TEST_F(PasteNextTest, TheHotkeyPressedDuringAPastePastesOnceAndSaysItIsBusy) {
  ASSERT_EQ(state_->platform->hotkeys.paste_next->hotkey_set_binding(*parse_hotkey("Ctrl+Alt+N")),
            platform::HotkeyOutcome::Registered);
  queue_clips({text_clip("once")});
  std::unique_lock paste(state_->run->paste_lock);  // the first paste waits here, holding the queue's lock
  desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, 'N');
  settle_until([&] { return queue().queue_len() == 0; });
  ASSERT_EQ(queue().queue_len(), 0u) << "the first press took the entry";
  desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, 'N');
  settle_until([&] { return !toasts().empty(); });
  EXPECT_EQ(toast_keys(), (std::vector<std::string>{"toast.pasteBusy"}));
  paste.unlock();
  settle_until([&] { return toasts().size() == 2; });
  EXPECT_EQ(toast_keys(), (std::vector<std::string>{"toast.pasteBusy", "toast.queueDone"}));
  EXPECT_EQ(pasted(), "once");
}

}  // namespace
}  // namespace qm::app
