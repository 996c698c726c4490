// Copying and pasting a transform's picture over a real start on the simulated desktop: the
// picture reaches the clipboard and the history keeps it as the program's own clip.
#include "app/queue/testing/queue_road_fixture.h"

#include "os/clipboard.h"
#include "os/simulated/clipboard_content.h"

namespace qm::app {
namespace {

using testing_queue::QueueRoadFixture;

class TransformedImageTest : public QueueRoadFixture {
 public:
  std::uint64_t clips() { return state_->store->count_clips().value_or(0); }
  bool clipboard_holds_picture() {
    for (std::uint32_t format : desktop_.clipboard().set_formats())
      if (format == os::kCfDib || format == os::kCfDibV5) return true;
    return false;
  }
};

TEST_F(TransformedImageTest, AQrCodeOfATextClipIsCopiedAndKeptAsTheProgramsOwnPicture) {
  const Id text = text_clip("https://example.com/a");
  const std::uint64_t before = clips();
  EXPECT_EQ(value("copy_transformed_image", {{"transform", "qrEncode"}, {"clipId", id_text(text)}, {"anchor", nullptr}}),
            true);
  EXPECT_TRUE(clipboard_holds_picture());
  EXPECT_EQ(clips(), before + 1);
  ClipQuery newest;
  newest.limit = 1;
  newest.order = ClipOrder::Newest;
  auto listed = state_->store->query_clips(newest);
  ASSERT_TRUE(listed && listed->size() == 1);
  EXPECT_EQ(listed->front().kind, ClipKind::Image);
  EXPECT_EQ(listed->front().source_app, std::optional<std::string>("Quillmere"));
  EXPECT_FALSE(listed->front().masked);
}

TEST_F(TransformedImageTest, ATransformThatMakesNoPictureCopiesAndStoresNothing) {
  const Id text = text_clip("plain words");
  const std::uint64_t before = clips();
  EXPECT_EQ(value("copy_transformed_image", {{"transform", "upper"}, {"clipId", id_text(text)}}), false);
  const struct {
    ordered_json clip;
  } rows[] = {{id_text(text)}, {nullptr}};
  for (const auto& row : rows) {
    const Answer answer = run("paste_transformed_image", {{"transform", row.clip.is_null() ? "qrEncode" : "upper"},
                                                          {"clipId", row.clip}});
    EXPECT_EQ(answer.text, "the transform made no picture") << row.clip.dump();
  }
  EXPECT_EQ(clips(), before);
  EXPECT_TRUE(run("copy_transformed_image", {{"transform", "qrEncode"}, {"clipId", id_text(text)}, {"anchor", 5}})
                  .text.starts_with("invalid args `"));
}

TEST_F(TransformedImageTest, APastedQrCodeLeavesTheSourceClipOnTheClipboard) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.restore_clipboard_after_paste = false; }));
  ASSERT_TRUE(desktop_.clipboard().copy({editor_, {os::unicode_text_data("earlier")}}));
  settle();
  const Id text = text_clip("source text");
  const Answer answer = run("paste_transformed_image", {{"transform", "qrEncode"}, {"clipId", id_text(text)}});
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "\"pasted\"");
  settle_until([&] { return desktop_.clipboard().text_of_another_program() == std::optional<std::string>("source text"); });
  EXPECT_EQ(desktop_.clipboard().text_of_another_program(), std::optional<std::string>("source text"));
}

}  // namespace
}  // namespace qm::app
