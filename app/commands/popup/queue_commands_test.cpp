// The paste queue's commands over a real start: what each answers, what reaches the pages
// through the queue's one listener, and the put-back's time limit.
#include "app/queue/testing/queue_road_fixture.h"

#include <nlohmann/json.hpp>

namespace qm::app {
namespace {

using nlohmann::ordered_json;
using testing_queue::QueueRoadFixture;

class QueueCommandsTest : public QueueRoadFixture {
 public:
  std::size_t changes() { return events("queue:changed", "popup").size(); }
  ordered_json last_change() { return ordered_json::parse(events("queue:changed", "popup").back().payload); }
  ordered_json add(const Id& clip) { return value("queue_add", {{"id", id_text(clip)}}); }
  std::vector<std::uint64_t> entries(const ordered_json& view) {
    std::vector<std::uint64_t> out;
    for (const auto& row : view) out.push_back(row["entry"]);
    return out;
  }
  void record_paste(const Id& clip, std::uint64_t number, TimeMs ago_ms) {
    std::lock_guard lock(state_->run->last_queue_paste_lock);
    state_->run->last_queue_paste = {number, number, state_->clock->now_ms() - ago_ms, clip};
  }
};

TEST_F(QueueCommandsTest, AClipTwiceGivesTwoEntriesAndOnlyTheFirstCarriesItsFormField) {
  const Id a = text_clip("alpha");
  const Id b = text_clip("beta");
  add(a);
  const ordered_json twice = add(a);
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_NE(twice[0]["entry"], twice[1]["entry"]);
  EXPECT_EQ(twice[0]["clip"]["id"], id_text(a));
  EXPECT_EQ(twice[1]["position"], 2);
  EXPECT_TRUE(twice[0]["formField"].is_null()) << "no form runs";
  EXPECT_EQ(changes(), 2u);
  EXPECT_EQ(last_change(), twice) << "the listener sends the view the command answers";

  const Id form[] = {b, a};
  queue().queue_start_batch(form);
  EXPECT_TRUE(value("queue_clear").empty());
  queue().queue_start_batch(form);
  add(a);
  const ordered_json rows = value("popup_state")["queue"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["formField"], (ordered_json{{"number", 1}, {"count", 2}}));
  EXPECT_EQ(rows[1]["formField"], (ordered_json{{"number", 2}, {"count", 2}}));
  EXPECT_TRUE(rows[2]["formField"].is_null()) << "the clip's second entry";
}

TEST_F(QueueCommandsTest, AnUnknownClipIsQueuedWithoutARowAndThePositionsHaveNoGap) {
  const Id a = text_clip("alpha");
  const Id b = text_clip("beta");
  add(a);
  add(Id::random_v4());
  const ordered_json view = add(b);
  ASSERT_EQ(view.size(), 2u);
  EXPECT_EQ(view[1]["position"], 2);
  EXPECT_EQ(queue().queue_len(), 3u);
}

TEST_F(QueueCommandsTest, IdsInEveryUuidFormAreTakenAndJunkIsNamed) {
  const Id a = text_clip("alpha");
  const std::string plain = id_text(a);
  const std::string hyphens = plain.substr(0, 8) + "-" + plain.substr(8, 4) + "-" + plain.substr(12, 4) + "-" +
                              plain.substr(16, 4) + "-" + plain.substr(20);
  for (const std::string& text : std::vector<std::string>{hyphens, "{" + hyphens + "}", "urn:uuid:" + hyphens})
    EXPECT_TRUE(run("queue_add", {{"id", text}}).ok) << text;
  EXPECT_EQ(queued_clips(), (std::vector<Id>{a, a, a}));
  for (const std::string& text : std::vector<std::string>{"junk", "", "{" + plain}) {
    Answer answer = run("queue_add", {{"id", text}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "invalid clip id " + text);
  }
  EXPECT_EQ(queue().queue_len(), 3u);
}

TEST_F(QueueCommandsTest, MovesOffEitherEndAndToTheirOwnPlaceSendNothing) {
  const Id a = text_clip("alpha"), b = text_clip("beta"), c = text_clip("gamma");
  add(a), add(b);
  const auto serials = entries(add(c));
  const std::size_t before = changes();
  EXPECT_EQ(entries(value("queue_move", {{"entry", serials[0]}, {"direction", "up"}})), serials);
  EXPECT_EQ(entries(value("queue_move", {{"entry", serials[2]}, {"direction", "down"}})), serials);
  EXPECT_EQ(entries(value("queue_move_to", {{"entry", serials[1]}, {"position", 2}})), serials);
  EXPECT_EQ(entries(value("queue_remove", {{"entry", 999}})), serials);
  EXPECT_EQ(changes(), before);

  EXPECT_EQ(entries(value("queue_move", {{"entry", serials[2]}, {"direction", "up"}})),
            (std::vector{serials[0], serials[2], serials[1]}));
  EXPECT_EQ(entries(value("queue_move_to", {{"entry", serials[1]}, {"position", 0}})),
            (std::vector{serials[1], serials[0], serials[2]}));
  EXPECT_EQ(entries(value("queue_move_to", {{"entry", serials[1]}, {"position", 1'000}})),
            (std::vector{serials[0], serials[2], serials[1]}));
  EXPECT_EQ(changes(), before + 3);

  Answer sideways = run("queue_move", {{"entry", serials[0]}, {"direction", "left"}});
  EXPECT_FALSE(sideways.ok);
  EXPECT_NE(sideways.text.find("invalid args `direction` for command `queue_move`"), std::string::npos) << sideways.text;
}

TEST_F(QueueCommandsTest, BadSerialsAndTokensAnswerTheArgumentError) {
  const std::uint64_t serial = add(text_clip("alpha"))[0]["entry"];
  const ordered_json bad[] = {-1, 1.5, 1e30, "1", nullptr, ordered_json::array(), true};
  for (const auto& odd : bad) {
    for (const auto& [command, key] : {std::pair{"queue_remove", "entry"}, {"queue_move", "entry"},
                                       {"queue_move_to", "entry"}, {"queue_move_to", "position"},
                                       {"queue_put_back", "token"}}) {
      ordered_json args{{"entry", serial}, {"direction", "up"}, {"position", 1}, {"token", 1}};
      args[key] = odd;
      Answer answer = run(command, args);
      EXPECT_FALSE(answer.ok) << command << " " << odd.dump();
      EXPECT_NE(answer.text.find(fmt::format("invalid args `{}` for command `{}`", key, command)), std::string::npos)
          << answer.text;
    }
  }
  EXPECT_EQ(queue().queue_len(), 1u);
}

TEST_F(QueueCommandsTest, RemovingThePastedLastFieldTellsTheFormIsDone) {
  const Id f1 = text_clip("name"), f2 = text_clip("street"), other = text_clip("other");
  const Id form[] = {f1, f2};
  queue().queue_start_batch(form);
  auto rows = value("popup_state")["queue"];
  value("queue_remove", {{"entry", rows[0]["entry"]}, {"pasted", true}});
  value("queue_remove", {{"entry", rows[1]["entry"]}, {"pasted", true}});
  EXPECT_EQ(toast_keys(), (std::vector<std::string>{"toast.formStep", "toast.formDone"}));
  EXPECT_EQ(toasts()[0]["args"], (ordered_json{{"number", 1}, {"count", 2}}));

  for (int i = 0; i < 3; ++i) add(other);
  queue().queue_start_batch(std::span(form, 1));
  rows = value("popup_state")["queue"];
  value("queue_remove", {{"entry", rows[0]["entry"]}, {"pasted", true}});
  EXPECT_EQ(toasts().back()["key"], "toast.formDoneMore");
  EXPECT_EQ(toasts().back()["args"], (ordered_json{{"count", 3}}));

  // Taken out without pasting, an entry tells nothing.
  const std::size_t shown = toasts().size();
  queue().queue_start_batch(form);
  rows = value("popup_state")["queue"];
  value("queue_remove", {{"entry", rows[0]["entry"]}});
  EXPECT_EQ(toasts().size(), shown);
}

TEST_F(QueueCommandsTest, ClearingAnEmptyQueueSendsNothing) {
  value("queue_clear");
  EXPECT_EQ(changes(), 0u);
  add(text_clip("alpha"));
  EXPECT_TRUE(value("queue_clear").empty());
  EXPECT_EQ(changes(), 2u);
}

TEST_F(QueueCommandsTest, AddManySkipsJunkAndTellsOnce) {
  EXPECT_EQ(value("queue_add_many", {{"ids", {"x", "y"}}}), 0);
  EXPECT_EQ(changes(), 0u);
  const Id a = text_clip("alpha"), b = text_clip("beta");
  EXPECT_EQ(value("queue_add_many", {{"ids", {id_text(a), "x", id_text(b), id_text(a)}}}), 3);
  EXPECT_EQ(changes(), 1u);
  EXPECT_EQ(queued_clips(), (std::vector<Id>{a, b, a}));
  EXPECT_FALSE(run("queue_add_many", {{"ids", {1, 2}}}).ok);
}

struct PutBackRow {
  const char* what;
  TimeMs ago_ms;
  bool right_token;
  bool put_back;
  bool record_kept;
};

class QueuePutBackTest : public QueueCommandsTest, public ::testing::WithParamInterface<PutBackRow> {};

TEST_P(QueuePutBackTest, PutsTheLastPasteBackOnceWithinTwentyNineWholeSeconds) {
  const PutBackRow& row = GetParam();
  const Id picture = picture_clip();
  add(text_clip("queued"));
  record_paste(picture, 7, row.ago_ms);
  const ordered_json view = value("queue_put_back", {{"token", row.right_token ? 7 : 8}});
  ASSERT_EQ(view.size(), row.put_back ? 2u : 1u);
  if (row.put_back) {
    EXPECT_EQ(view[0]["clip"]["id"], id_text(picture));
    EXPECT_GT(view[0]["entry"].get<std::uint64_t>(), view[1]["entry"].get<std::uint64_t>()) << "a new serial";
  }
  std::lock_guard lock(state_->run->last_queue_paste_lock);
  EXPECT_EQ(state_->run->last_queue_paste.pasted_at.has_value(), row.record_kept);
}

INSTANTIATE_TEST_SUITE_P(Rows, QueuePutBackTest,
                         ::testing::Values(PutBackRow{"Fresh", 0, true, true, false},
                                           PutBackRow{"At29s", 29'000, true, true, false},
                                           PutBackRow{"At29sAndAHalf", 29'500, true, true, false},
                                           PutBackRow{"At30s", 30'000, true, false, false},
                                           PutBackRow{"FromTheFuture", -2'000, true, false, false},
                                           PutBackRow{"WrongToken", 1'000, false, false, true},
                                           PutBackRow{"WrongTokenTooLate", 31'000, false, false, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(QueueCommandsTest, APutBackIsTakenOnceAndNotForADeletedClip) {
  const Id picture = picture_clip();
  record_paste(picture, 3, 0);
  EXPECT_EQ(value("queue_put_back", {{"token", 3}}).size(), 1u);
  EXPECT_EQ(value("queue_put_back", {{"token", 3}}).size(), 1u) << "only once";
  record_paste(Id::random_v4(), 4, 0);
  EXPECT_EQ(value("queue_put_back", {{"token", 4}}).size(), 1u) << "a clip that is gone changes nothing";
  EXPECT_EQ(queue().queue_len(), 1u);
}

}  // namespace
}  // namespace qm::app
