// Filling a form from the popup over a real start: the first field is pasted at once, the rest
// waits in the queue for paste-next.
#include "app/queue/testing/queue_road_fixture.h"
#include "core/store/library/forms.h"

namespace qm::app {
namespace {

using testing_queue::QueueRoadFixture;

class FormPasteTest : public QueueRoadFixture {
 public:
  std::string form(const std::vector<std::optional<Id>>& fields) {
    auto made = create_form(*state_->store, "address");
    EXPECT_TRUE(made && *made);
    // Linking the clips saves them, which a form's fields must be.
    std::vector<Id> clips;
    FormSlots linked;
    for (const auto& field : fields)
      if (field) clips.push_back(*field), linked.push_back(*field);
    EXPECT_TRUE(add_clips_to_form(*state_->store, (*made)->id, clips));
    auto set = set_form_fields(*state_->store, (*made)->id, linked, fields);
    EXPECT_TRUE(set && *set && (*set)->applied);
    return id_text((*made)->id);
  }
  std::string answer(std::string_view command, const std::string& id) {
    Answer a = run(command, {{"id", id}});
    return a.ok ? a.text : "error: " + a.text;
  }
};

TEST_F(FormPasteTest, TheFirstFieldIsPastedThenPasteNextPastesTheSecondWithTheQueueBehind) {
  const Id behind = text_clip("later");
  queue().queue_append(behind);
  const Id first = text_clip("Ada"), second = text_clip("Lovelace");
  const std::string id = form({first, second});
  EXPECT_EQ(answer("form_paste", id), "\"pasted\"");
  EXPECT_EQ(pasted(), "Ada");
  EXPECT_EQ(queued_clips(), (std::vector<Id>{second, behind}));
  EXPECT_EQ(answer("paste_next", id), "\"pasted\"");
  EXPECT_EQ(pasted(), "AdaLovelace");
  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["key"], "toast.formStep");
  EXPECT_EQ(shown[0]["args"], (ordered_json{{"number", 1}, {"count", 2}}));
  EXPECT_EQ(shown[1]["key"], "toast.formDoneMore");
  EXPECT_EQ(shown[1]["args"], (ordered_json{{"count", 1}}));
}

TEST_F(FormPasteTest, OurOwnWindowInFrontFailsAndLeavesTheWholeFormQueued) {
  const Id first = text_clip("one"), second = text_clip("two");
  const std::string id = form({first, second});
  popup_->paste_target.set(*shell_.window_handle("popup"));
  EXPECT_EQ(answer("form_paste", id), "\"failed\"");
  EXPECT_EQ(toast_keys(), (std::vector<std::string>{"toast.formWrongWindow"}));
  EXPECT_EQ(queued_clips(), (std::vector<Id>{first, second}));
  EXPECT_EQ(pasted(), "");
}

TEST_F(FormPasteTest, AMissingFieldIsShownAndNothingIsQueuedAndBadFormsAreErrors) {
  const Id kept = text_clip("kept");
  queue().queue_append(kept);
  const std::string id = form({text_clip("one"), std::nullopt});
  EXPECT_EQ(answer("form_paste", id), "\"failed\"");
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0]["key"], "toast.formMissing");
  EXPECT_EQ(toasts()[0]["args"], (ordered_json{{"position", 2}}));
  EXPECT_EQ(queued_clips(), std::vector<Id>{kept});
  EXPECT_EQ(answer("form_paste", std::string(32, 'a')), "error: form not found");
  EXPECT_EQ(answer("form_paste", "abc"), "error: invalid form id abc");
  EXPECT_EQ(pasted(), "");
}

}  // namespace
}  // namespace qm::app
