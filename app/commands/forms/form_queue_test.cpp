#include "app/commands/forms/forms_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "core/queue/paste_queue.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class FormQueueTest : public StoreCommandTest {
 protected:
  FormQueueTest() { state_->paste_queue = queue_; }

  ordered_json queue_form(const std::string& form) { return value("form_queue", {{"id", form}}); }
  void set_fields(const std::string& form, const ordered_json& fields) {
    ASSERT_EQ(value("form_set_fields", {{"id", form}, {"expected", listed(form)["fields"]}, {"fields", fields}})["applied"], true);
  }
  std::vector<std::string> queued() const {
    std::vector<std::string> clips;
    for (const QueueEntry& entry : queue_->queue_entries()) clips.push_back(id_text(entry.clip_id));
    return clips;
  }

  std::shared_ptr<PasteQueue> queue_ = std::make_shared<PasteQueue>();
  std::string form_ = create("address");
  std::string a_ = clip("street"), b_ = clip("city"), c_ = clip("zip");
};

TEST_F(FormQueueTest, AFormThatCannotBeFilledNamesItsFirstMissingFieldAndQueuesNothing) {
  struct Case {
    ordered_json fields;
    std::size_t field;
  };
  const Case cases[] = {
      {ordered_json::array(), 1},
      {{a_, nullptr, b_}, 2},
      {{nullptr, b_}, 1},
  };
  ASSERT_TRUE(queue_->queue_add_if_absent(*Id::parse(c_)));
  for (const auto& c : cases) {
    set_fields(form_, c.fields);
    EXPECT_EQ(queue_form(form_), (ordered_json{{"kind", "missing"}, {"field", c.field}})) << c.fields.dump();
    EXPECT_EQ(queued(), std::vector<std::string>{c_}) << c.fields.dump();
    EXPECT_FALSE(queue_->queue_batch());
  }
  // A field whose clip was deleted meanwhile.
  const std::string gone = clip("old phone");
  set_fields(form_, {a_, gone, b_});
  exec("DELETE FROM clips WHERE id = ?", gone);
  EXPECT_EQ(queue_form(form_), (ordered_json{{"kind", "missing"}, {"field", 2}}));
  EXPECT_EQ(queued(), std::vector<std::string>{c_});
}

TEST_F(FormQueueTest, TheFieldsGoToTheFrontOnceEachInFieldOrderAndReplaceAnEarlierForm) {
  set_fields(form_, {b_, a_});
  ASSERT_TRUE(queue_->queue_add_if_absent(*Id::parse(c_)));
  ASSERT_TRUE(queue_->queue_add_if_absent(*Id::parse(a_)));  // queued on its own before
  ordered_json answer = queue_form(form_);
  EXPECT_EQ(answer["kind"], "queued");
  EXPECT_EQ(answer["replaced"], 0);
  EXPECT_EQ(queued(), (std::vector<std::string>{b_, a_, c_}));
  ASSERT_EQ(answer["items"].size(), 3u);
  EXPECT_EQ(answer["items"][0]["clip"]["id"], b_);
  EXPECT_EQ(answer["items"][0]["formField"], (ordered_json{{"number", 1}, {"count", 2}}));

  // Another form takes the place of the first: its own leftover (b) goes, a stays as it was queued.
  const std::string other = create("zip only");
  set_fields(other, {c_});
  answer = queue_form(other);
  EXPECT_EQ(answer["kind"], "queued");
  EXPECT_EQ(answer["replaced"], 1);
  EXPECT_EQ(queued(), (std::vector<std::string>{c_, a_}));
}

TEST_F(FormQueueTest, AnUnknownFormOrABadIdIsAnError) {
  EXPECT_EQ(run("form_queue", {{"id", std::string(32, 'a')}}).text, "form not found");
  EXPECT_EQ(run("form_queue", {{"id", "nope"}}).text, "invalid form id nope");
  EXPECT_TRUE(queued().empty());
}

}  // namespace
}  // namespace qm::app
