// The queue window's rows and payload over a real start: the paste queue and the clip store are
// the program's own, the rows are rebuilt as the listeners rebuild them.
#include "app/queue/queue_window_data.h"

#include "app/queue/queue_view.h"
#include "app/queue/queue_window_mode.h"
#include "app/queue/testing/queue_road_fixture.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/settings/app_settings.h"

namespace qm::app {
namespace {

using testing_queue::QueueRoadFixture;
using testing_queue::ordered_json;

class QueueWindowDataTest : public QueueRoadFixture {
 public:
  QueueWindowRecord& window() { return *popup_->queue; }
  QueueWindowData rebuilt(std::uint32_t shown = 3) {
    refresh_queue_window_rows(window(), *state_);
    AppSettings settings;
    settings.queue_shown = shown;
    return build_queue_window_data(window(), settings);
  }
  std::vector<QueueEntry> queue_texts(int count, std::string_view stem = "clip") {
    std::vector<QueueEntry> entries;
    for (int i = 0; i < count; ++i) entries.push_back(queue().queue_append(text_clip(fmt::format("{} {}", stem, i))));
    return entries;
  }
  void mark(std::optional<std::uint64_t> entry) {
    std::lock_guard lock(window().mark_lock);
    window().marked = entry;
  }
  std::optional<std::uint64_t> marked() {
    std::lock_guard lock(window().mark_lock);
    return window().marked;
  }
};

TEST_F(QueueWindowDataTest, AtMostFiftyRowsAreListedWithTheCountOfTheRest) {
  const auto entries = queue_texts(70);
  mark(entries[60].serial);
  const QueueWindowData data = rebuilt();
  ASSERT_EQ(data.rows.size(), 50u);
  EXPECT_EQ(data.total, 70u);
  EXPECT_EQ(data.more, 20u);
  EXPECT_EQ(data.rows.front().position, 1u);
  EXPECT_EQ(data.rows.back().position, 50u);
  EXPECT_EQ(data.rows[49].entry, entries[49].serial);
  EXPECT_FALSE(data.marked) << "a mark beyond the rows is sent as null";
  EXPECT_EQ(marked(), entries[60].serial) << "but kept";
  const auto json = ordered_json::parse(serialize_queue_window_data(data));
  EXPECT_TRUE(json["marked"].is_null());
}

TEST_F(QueueWindowDataTest, VisibleRowsFollowTheSettingWithinTheRows) {
  EXPECT_EQ(rebuilt(3), QueueWindowData{}) << "an empty queue: nothing to show";
  queue_texts(9);
  struct Row {
    std::uint32_t shown;
    std::uint64_t visible;
  };
  for (const Row& row : {Row{0, 1}, Row{9, 5}, Row{4, 4}, Row{1, 1}}) EXPECT_EQ(rebuilt(row.shown).visible, row.visible) << row.shown;
  queue().paste_queue_clear();
  queue_texts(2, "two");
  EXPECT_EQ(rebuilt(4).visible, 2u);
}

TEST_F(QueueWindowDataTest, ADeletedClipTakesNoPositionAndLeavesTheTotal) {
  std::vector<Id> clips;
  for (int i = 0; i < 4; ++i) {
    clips.push_back(text_clip(fmt::format("entry {}", i)));
    queue().queue_append(clips.back());
  }
  ASSERT_TRUE(state_->store->remove_clips(clips[2]));
  const QueueWindowData data = rebuilt();
  ASSERT_EQ(data.rows.size(), 3u);
  EXPECT_EQ(data.total, 3u);
  EXPECT_EQ(data.rows[2].id, clips[3]);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(data.rows[i].position, i + 1);
}

TEST_F(QueueWindowDataTest, PreviewsAreCutAfter120Characters) {
  queue().queue_append(text_clip(std::string(120, 'a')));
  queue().queue_append(text_clip(std::string(121, 'b')));
  queue().queue_append(text_clip(std::string(119, 'c') + "\xc3\xa4\xc3\xa4"));  // 121 characters, 123 bytes
  const QueueWindowData data = rebuilt();
  ASSERT_EQ(data.rows.size(), 3u);
  EXPECT_EQ(data.rows[0].preview, std::string(120, 'a'));
  EXPECT_EQ(data.rows[1].preview, std::string(120, 'b') + "\xe2\x80\xa6");
  EXPECT_EQ(data.rows[2].preview, std::string(119, 'c') + "\xc3\xa4\xe2\x80\xa6");
}

TEST_F(QueueWindowDataTest, TheMarkMovesToTheRowNowAtItsPlace) {
  const auto entries = queue_texts(3);
  rebuilt();
  mark(entries[1].serial);
  queue().queue_remove_entry(entries[1].clip_id, entries[1].serial);
  EXPECT_EQ(rebuilt().marked, entries[2].serial);
  // The last row goes: the mark goes to the row that is last now.
  queue().queue_remove_entry(entries[2].clip_id, entries[2].serial);
  EXPECT_EQ(rebuilt().marked, entries[0].serial);
  // A mark that was never among the rows stays as it was.
  mark(9999);
  EXPECT_FALSE(rebuilt().marked);
  EXPECT_EQ(marked(), 9999u);
  // An emptied queue leaves the mark too.
  mark(entries[0].serial);
  queue().paste_queue_clear();
  EXPECT_FALSE(rebuilt().marked);
  EXPECT_EQ(marked(), entries[0].serial);
}

TEST_F(QueueWindowDataTest, RowsAndPayloadInTheirJsonForm) {
  CapturedClip secret;
  const std::string text = "password 1234";
  secret.content = Bytes(text.begin(), text.end());
  secret.source_app = "Vault";
  secret.source_site = "bank.example";
  secret.masked = true;
  secret.masked_by = MaskedBy{MaskedBy::User{}};
  secret.size_bytes = text.size();
  auto stored = state_->store->insert_captured(std::move(secret));
  ASSERT_TRUE(stored);
  const Id plain = text_clip("plain text");
  queue().queue_append(stored->clip.id);
  const QueueEntry second = queue().queue_append(plain);
  mark(second.serial);
  window().pinned = true;
  {
    std::lock_guard lock(window().place_lock);
    window().dragged_place = QueueDraggedPlace{.monitor_id = "m1", .monitor_name = "", .work_area = {}, .dip_x = 0, .dip_y = 0, .placement = QueuePlacement::Popup};
  }
  const auto json = ordered_json::parse(serialize_queue_window_data(rebuilt()));
  const auto keys = [](const ordered_json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
  };
  EXPECT_EQ(keys(json), (std::vector<std::string>{"rows", "visible", "more", "total", "marked", "pinned", "moved",
                                                  "placing", "listMargin"}));
  ASSERT_EQ(json["rows"].size(), 2u);
  const auto& masked = json["rows"][0];
  EXPECT_EQ(keys(masked), (std::vector<std::string>{"type", "entry", "position", "title", "maskedBy", "sourceApp",
                                                    "sourceSite", "formField"}));
  EXPECT_EQ(masked["type"], "masked");
  EXPECT_EQ(masked["maskedBy"]["by"], "user");
  EXPECT_EQ(masked["sourceSite"], "bank.example");
  EXPECT_EQ(masked.dump().find("password"), std::string::npos) << "nothing of a masked clip's content";
  const auto& row = json["rows"][1];
  EXPECT_EQ(keys(row), (std::vector<std::string>{"type", "entry", "position", "id", "kind", "preview", "isCode",
                                                 "imageSize", "fileCount", "formField"}));
  EXPECT_EQ(row["preview"], "plain text");
  EXPECT_EQ(row["position"], 2);
  EXPECT_EQ(json["marked"], second.serial);
  EXPECT_EQ(json["pinned"], true);
  EXPECT_EQ(json["moved"], true);
  EXPECT_EQ(json["listMargin"], 0);

  AppSettings own;
  own.queue_placement = QueuePlacement::Own;
  EXPECT_FALSE(build_queue_window_data(window(), own).moved) << "stored for the other placement";
}

TEST_F(QueueWindowDataTest, PayloadsCompareInEveryField) {
  queue_texts(2);
  const QueueWindowData data = rebuilt();
  QueueWindowData other = data;
  EXPECT_TRUE(same_queue_window_data(data, other));
  other.rows[1].preview += " ";
  EXPECT_FALSE(same_queue_window_data(data, other));
  other = data;
  other.marked = data.rows[0].entry;
  EXPECT_FALSE(same_queue_window_data(data, other)) << "a mark against none";
  other = data;
  other.list_margin = 4;
  EXPECT_FALSE(same_queue_window_data(data, other));
}

TEST(QueueWindowModeTest, TheModeFollowsThePopupTheQueueAndTheFlags) {
  struct Row {
    const char* what;
    bool popup_open;
    std::uint64_t total;
    bool pinned, asked, collapsed, marked, placing;
    QueueWindowMode mode;
  };
  using M = QueueWindowMode;
  const Row rows[] = {
      {"empty, popup open", true, 0, false, false, false, false, false, M::Hidden},
      {"empty, asked", true, 0, false, true, false, false, false, M::OpenInPopup},
      {"empty, marked", true, 0, false, false, false, true, false, M::OpenInPopup},
      {"empty, pinned, popup closed", false, 0, true, false, false, false, false, M::Hidden},
      {"queued, popup open", true, 3, false, false, false, false, false, M::Hidden},
      {"queued, pinned, popup open", true, 3, true, false, false, false, false, M::OpenInPopup},
      {"queued, pinned and collapsed", true, 3, true, false, true, false, false, M::Hidden},
      {"queued, collapsed but asked", true, 3, true, true, true, false, false, M::OpenInPopup},
      {"queued, pinned, popup closed", false, 3, true, false, false, false, false, M::Pinned},
      {"queued, asked, popup closed", false, 3, false, true, false, true, false, M::Hidden},
      {"placing", false, 0, false, false, false, false, true, M::Placing},
  };
  for (const Row& row : rows) {
    QueueWindowRecord queue;
    queue.pinned = row.pinned;
    queue.asked = row.asked;
    queue.collapsed = row.collapsed;
    queue.placing = row.placing;
    if (row.marked) queue.marked = 7;
    EXPECT_EQ(decide_queue_window_mode(queue, row.popup_open, row.total), row.mode) << row.what;
    if (!row.popup_open) {
      EXPECT_FALSE(queue.marked) << row.what << ": closing the popup clears the mark";
      EXPECT_FALSE(queue.asked) << row.what;
      EXPECT_FALSE(queue.collapsed) << row.what;
    }
  }
}

}  // namespace
}  // namespace qm::app

namespace qm::app {
namespace {

class QueueWindowRowsRelayTest : public testing_queue::QueueRoadFixture {};

TEST_F(QueueWindowRowsRelayTest, AQueueChangeRebuildsTheRowsOffTheChangingThread) {
  QueueWindowRecord& window = *popup_->queue;
  const auto caller = std::this_thread::get_id();
  // Shared with the jobs: a failed assertion leaves nothing dangling for a late rebuild.
  auto refreshes = std::make_shared<std::atomic<int>>(0);
  auto on_caller = std::make_shared<std::atomic<bool>>(false);
  window.post_refresh = [=] {
    if (std::this_thread::get_id() == caller) *on_caller = true;
    ++*refreshes;
  };
  const Id clip = text_clip("queued text");
  queue().queue_append(clip);
  const auto rows = [&] {
    std::lock_guard lock(window.rows_lock);
    return window.rows;
  };
  settle_until([&] { return rows().size() == 1; });
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].id, clip);
  EXPECT_FALSE(*on_caller);
  queue().paste_queue_clear();
  settle_until([&] { return rows().empty(); });
  EXPECT_TRUE(rows().empty());
  exit_cleanup(*state_);
  const int after_stop = *refreshes;
  queue().queue_append(clip);
  runtime_.shutdown();
  EXPECT_EQ(*refreshes, after_stop) << "no rebuild once the program stopped";
}

}  // namespace
}  // namespace qm::app
