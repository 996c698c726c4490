// The quick-transform key over a real start on the simulated desktop: the clip on the clipboard
// goes through its quick transform into the editor in front, or a toast says why not.
#include "app/commands/popup/clipboard_quick_transform.h"

#include "app/queue/testing/queue_road_fixture.h"
#include "core/capture/capture_host.h"
#include "core/keys/hotkey.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/clips/marks.h"
#include "core/store/clips/save_new_clip.h"
#include "core/store/db/query.h"
#include "core/store/library/collections.h"
#include "os/registry.h"
#include "os/simulated/simulated_registry.h"
#include "os/virtual_keys.h"
#include "platform/hotkey/hotkey_slot.h"

namespace qm::app {
namespace {

using testing_queue::QueueRoadFixture;

class ClipboardQuickTransformTest : public QueueRoadFixture {
 public:
  void SetUp() override {
    QueueRoadFixture::SetUp();
    capture_ = records_->find<CaptureRecord>();
    ASSERT_EQ(state_->platform->hotkeys.clipboard_quick->hotkey_set_binding(*parse_hotkey("Alt+Shift+V")),
              platform::HotkeyOutcome::Registered);
  }
  // The capture status names the clip as the clipboard's.
  void on_clipboard(const Id& clip) {
    capture_->host->publish_capture_status(clip, false);
    on_clipboard_ = clip;
  }
  void press() { desktop_.input().press_chord({os::kVkLMenu, os::kVkLShift}, 'V'); }
  // The key pressed; the toast it shows.
  std::string refused() {
    const std::size_t before = toasts().size();
    press();
    settle_until([&] { return toasts().size() > before; });
    const auto keys = toast_keys();
    return keys.size() > before ? keys.back() : "<no toast>";
  }
  // The key pressed; what the editor got from it. The road goes on after the editor has the
  // text: it then says what the clipboard holds (none, for a made text) and records the clip as
  // pasted, last. The next clip is staged only after that, or the road's word would replace it.
  std::string pasted_now() {
    const std::size_t before = pasted().size();
    const std::optional<TimeMs> pasted_at = last_pasted_at(on_clipboard_);
    press();
    settle_until([&] { return pasted().size() > before && last_pasted_at(on_clipboard_) != pasted_at; });
    EXPECT_NE(last_pasted_at(on_clipboard_), pasted_at) << "the paste was not recorded";
    return pasted().substr(before);
  }
  std::optional<TimeMs> last_pasted_at(const Id& clip) {
    auto read = state_->store->get_clip(clip);
    return read && *read ? (*read)->last_pasted_at : std::nullopt;
  }
  void own_quick_transform(const Id& clip, TransformId transform) {
    ASSERT_TRUE(save_or_forget_many(*state_->store, std::vector<Id>{clip}, true));
    ASSERT_TRUE(set_quick_transform(*state_->store, clip, transform).value_or(false));
  }
  // The clip is assigned to the editor with its own quick transform.
  void assigned_to_editor(const Id& clip, TransformId transform) {
    StoredAssignment entry{Id::random_v4(), AssignmentTarget{AssignmentTarget::App{"Editor", "editor", std::nullopt}},
                           std::nullopt, transform};
    const std::vector<StoredAssignment> entries{entry};
    ASSERT_TRUE(set_clip_assignments(*state_->store, clip, entries, std::chrono::year_month_day{}, 0).value_or(false));
  }

  std::shared_ptr<CaptureRecord> capture_;
  Id on_clipboard_;
};

TEST_F(ClipboardQuickTransformTest, RefusedWithAToastWhenNothingUsableIsOnTheClipboard) {
  EXPECT_EQ(refused(), "toast.clipboardQuickNothing") << "nothing captured since the start";

  const Id gone = text_clip("deleted meanwhile");
  on_clipboard(gone);
  ASSERT_TRUE(state_->store->remove_clip(gone));
  EXPECT_EQ(refused(), "toast.clipboardQuickNothing");

  const Id masked = text_clip("a secret");
  {
    auto locked = state_->store->lock();
    ASSERT_EQ(run_changes(locked.db(), "UPDATE clips SET visibility = 1 WHERE id = ?", {SqlValue::text(id_text(masked))}),
              1);
  }
  on_clipboard(masked);
  EXPECT_EQ(refused(), "toast.clipboardQuickMasked");

  const Id hidden = text_clip("switched off");
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.hidden_transforms = {"plainText"}; }));
  on_clipboard(hidden);
  EXPECT_EQ(refused(), "toast.quickTransformOff");
  EXPECT_EQ(pasted(), "") << "nothing was pasted";
}

TEST_F(ClipboardQuickTransformTest, ATextClipIsPastedAsPlainTextWithItsPlaceholdersFilled) {
  auto written = save_new_clip(*state_->store, "Today: {Date:yyyy}", std::nullopt, {}, false, std::nullopt, false);
  ASSERT_TRUE(written && *written);
  on_clipboard((*written)->id);
  const std::string year = std::to_string(static_cast<int>(
      std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())).year()));
  EXPECT_EQ(pasted_now(), "Today: " + year);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(ClipboardQuickTransformTest, TheClipsOwnQuickTransformServesOnlyWhenItReadsTheClipsKind) {
  const Id loud = text_clip("make me loud");
  own_quick_transform(loud, TransformId::Upper);
  on_clipboard(loud);
  EXPECT_EQ(pasted_now(), "MAKE ME LOUD");
  EXPECT_EQ(capture_->host->capture_status(), std::nullopt) << "the clipboard holds the made text, no stored clip";

  const Id picture_transform = text_clip("Stays As It Is");
  own_quick_transform(picture_transform, TransformId::OcrText);
  on_clipboard(picture_transform);
  EXPECT_EQ(pasted_now(), "Stays As It Is") << "the text default, plain text";
}

// A picture goes through text recognition by default: switched off, the key says so.
TEST_F(ClipboardQuickTransformTest, APicturesQuickTransformAndItsFailureToast) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.hidden_transforms = {"ocrText"}; }));
  const Id picture = picture_clip();
  on_clipboard(picture);
  EXPECT_EQ(refused(), "toast.quickTransformOff");
  own_quick_transform(picture, TransformId::QrRead);
  on_clipboard(picture);
  EXPECT_EQ(refused(), "transform.errNoQrCode");
}

TEST_F(ClipboardQuickTransformTest, AnAssignmentsQuickTransformWinsUnlessAssignmentsAreOffByPolicy) {
  const Id clip = text_clip("Mixed Case");
  own_quick_transform(clip, TransformId::Upper);
  assigned_to_editor(clip, TransformId::Lower);
  on_clipboard(clip);
  EXPECT_EQ(pasted_now(), "mixed case");

  desktop_.registry().set_dword(os::kHkeyLocalMachine, "SOFTWARE\\Policies\\Quillmere", "DisableAssignments", 1);
  on_clipboard(clip);
  EXPECT_EQ(pasted_now(), "MIXED CASE");
}

TEST_F(ClipboardQuickTransformTest, AMadePictureIsKeptAsTheProgramsOwnClipAndPasted) {
  const Id link = text_clip("https://example.com/q");
  own_quick_transform(link, TransformId::QrEncode);
  on_clipboard(link);
  const std::uint64_t before = state_->store->count_clips().value_or(0);
  press();
  settle_until([&] { return state_->store->count_clips().value_or(0) > before; });
  expect_newest_is_own_picture();
  settle_until([&] {
    return std::ranges::any_of(desktop_.input().injected_keys(), [](const auto& k) { return k.vk == 'V'; });
  });
  EXPECT_TRUE(std::ranges::any_of(desktop_.input().injected_keys(), [](const auto& k) { return k.vk == 'V'; }))
      << "Ctrl+V went to the editor";
  EXPECT_TRUE(toasts().empty());
}

TEST(ChooseQuickTransform, TheFirstThatReadsTheClipsKindWins) {
  const QuickTransforms quick{TransformId::PlainText, TransformId::OcrText, TransformId::PathsFull};
  Clip text;
  Clip picture;
  picture.kind = ClipKind::Image;
  Clip files;
  files.kind = ClipKind::Files;
  Clip own_upper = text;
  own_upper.quick_transform = TransformId::Upper;
  Clip own_qr_read = picture;
  own_qr_read.quick_transform = TransformId::QrRead;
  const struct {
    const char* what;
    const Clip& clip;
    std::optional<TransformId> assigned;
    TransformId chosen;
  } rows[] = {
      {"the text default", text, std::nullopt, TransformId::PlainText},
      {"the picture default", picture, std::nullopt, TransformId::OcrText},
      {"the files default", files, std::nullopt, TransformId::PathsFull},
      {"the clip's own", own_upper, std::nullopt, TransformId::Upper},
      {"the assignment's over the clip's own", own_upper, TransformId::Lower, TransformId::Lower},
      {"an assignment's that reads pictures, on text", own_upper, TransformId::OcrText, TransformId::Upper},
      {"the picture's own", own_qr_read, std::nullopt, TransformId::QrRead},
      {"a text transform on a picture", picture, TransformId::Upper, TransformId::OcrText},
      {"a generator serves no kind", text, TransformId::NewGuid, TransformId::PlainText},
  };
  for (const auto& row : rows) EXPECT_EQ(choose_quick_transform(row.clip, row.assigned, quick), row.chosen) << row.what;
}

}  // namespace
}  // namespace qm::app
