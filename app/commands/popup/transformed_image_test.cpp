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
  expect_newest_is_own_picture();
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

// After the paste the earlier clipboard comes back; then the source clip goes there too unless
// the setting keeps what the clipboard held.
TEST_F(TransformedImageTest, APastedQrCodeLeavesTheSourceClipOrTheEarlierContentOnTheClipboard) {
  const struct {
    bool restore;
    const char* clipboard_after;
  } rows[] = {{false, "source text"}, {true, "earlier"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.restore);
    ASSERT_TRUE(state_->settings->update_settings([&](AppSettings& s) { s.restore_clipboard_after_paste = row.restore; }));
    ASSERT_TRUE(desktop_.clipboard().copy({editor_, {os::unicode_text_data("earlier")}}));
    settle();
    const Id text = text_clip("source text");
    const std::size_t keys_before = desktop_.input().injected_keys().size();
    const Answer answer = run("paste_transformed_image", {{"transform", "qrEncode"}, {"clipId", id_text(text)}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "\"pasted\"");
    EXPECT_GT(desktop_.input().injected_keys().size(), keys_before) << "Ctrl+V went to the editor";
    settle_until([&] { return desktop_.clipboard().text_of_another_program() == std::optional<std::string>(row.clipboard_after); });
    EXPECT_EQ(desktop_.clipboard().text_of_another_program(), std::optional<std::string>(row.clipboard_after));
  }
}

}  // namespace
}  // namespace qm::app
