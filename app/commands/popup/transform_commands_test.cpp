// The transform panel's commands over a real store, the real transform engine and the capture
// rules, with the settings store for the pinned and quick transforms.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/testing/store_command_fixture.h"
#include "app/windows/popup/popup_record.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/crypto/blob_files.h"
#include "core/settings/settings_store.h"
#include "core/transforms/clip/transformer.h"

namespace qm::app {
namespace {

class TransformCommandsTest : public StoreCommandTest {
 protected:
  TransformCommandsTest() {
    AppSettings settings;
    settings.rules = {{"drop-me", "", PrivacyAction::Discard}, {"secret-\\d+", "a secret", PrivacyAction::Mask}};
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", settings);
    state_->blob_files = std::make_shared<BlobFiles>(env_.data_dir() / "blobs",
                                                     std::make_shared<ContentCipher>(MasterKey::random()));
    popup_->transformer = std::make_shared<Transformer>();
    shell_.state().manage(popup_);
    capture_->host = std::make_shared<CaptureHost>(CaptureHost::Parts{
        std::make_shared<PrivacyFilter>(), state_->store, state_->blob_files, state_->settings, nullptr,
        state_->clock});
    shell_.state().manage(capture_);
  }
  static ordered_json output(bool ok, const std::string& text, const ordered_json& error) {
    return {{"ok", ok}, {"text", text}, {"error", error}};
  }

  std::size_t settings_changes() {
    std::size_t count = 0;
    for (const auto& d : shell_.delivered()) count += d.event == "settings:changed";
    return count;
  }

  std::shared_ptr<PopupRecord> popup_ = std::make_shared<PopupRecord>();
  std::shared_ptr<CaptureRecord> capture_ = std::make_shared<CaptureRecord>();
};

TEST_F(TransformCommandsTest, TheCatalogueListsThirtyFiveRowsOfWhichTwentySixEditText) {
  const ordered_json list = value("transform_list", ordered_json::object());
  ASSERT_EQ(list.size(), 35u);
  EXPECT_EQ(list[0], (ordered_json{{"id", "upper"}, {"category", "casing"}, {"i18nKey", "transform.uppercase"},
                                   {"input", "text"}, {"editsText", true}}));
  EXPECT_EQ(list[34]["id"], "sha256");
  int edits = 0;
  for (const auto& row : list) edits += row["editsText"].get<bool>() ? 1 : 0;
  EXPECT_EQ(edits, 26);
}

TEST_F(TransformCommandsTest, APreviewReadsTheClipAndAMaskedOneAsNothing) {
  const std::string text = clip("hello", false);
  const std::string masked = clip("secret", false);
  EXPECT_EQ(exec("UPDATE clips SET visibility = 1 WHERE id = ?", masked), 1);
  const struct {
    const char* transform;
    ordered_json clip;
    ordered_json answer;
  } rows[] = {
      {"upper", text, output(true, "HELLO", nullptr)},
      {"upper", masked, output(false, "", "notText")},
      {"upper", nullptr, output(false, "", "notText")},
      {"upper", id_text(Id::random_v4()), output(false, "", "notText")},
      {"ocrText", text, output(false, "", "notImage")},
  };
  for (const auto& row : rows)
    EXPECT_EQ(value("transform_preview", {{"transform", row.transform}, {"clipId", row.clip}}), row.answer)
        << row.transform << " " << row.clip.dump();
  const ordered_json guid = value("transform_preview", {{"transform", "newGuid"}, {"clipId", nullptr}});
  EXPECT_TRUE(guid["ok"]);
  EXPECT_EQ(guid["text"].get<std::string>().size(), 36u);
  const ordered_json qr = value("transform_preview", {{"transform", "qrEncode"}, {"clipId", text}});
  EXPECT_TRUE(qr["imageDataUrl"].get<std::string>().starts_with("data:image/png;base64,"));

  // The store's clock stands in 2024, in every time zone.
  const std::string dated = written("{Date:yyyy}");
  EXPECT_EQ(value("transform_preview", {{"transform", "upper"}, {"clipId", dated}}), output(true, "2024", nullptr));
  EXPECT_NE(value("transform_fits", {{"clipId", dated}})["numberToHex"], "misfit") << "a number once filled in";
  EXPECT_EQ(state_->store->get_clip(*Id::parse(dated)).value()->content, "{Date:yyyy}") << "the stored clip keeps it";
}

TEST_F(TransformCommandsTest, ATextBeingEditedIsTransformedOnlyByTransformsThatEditText) {
  EXPECT_EQ(value("transform_text", {{"transform", "lower"}, {"text", "ABC"}}), output(true, "abc", nullptr));
  for (const char* refused : {"plainText", "qrEncode", "ocrText", "pathsName", "newGuid"})
    EXPECT_EQ(value("transform_text", {{"transform", refused}, {"text", "ABC"}}), output(false, "", "notText"))
        << refused;
}

TEST_F(TransformCommandsTest, FitsAreGivenForTextClipsOnly) {
  const std::string text = clip("hello world", false);
  const std::string picture = captured(R"({"width":1,"height":1})", ClipKind::Image);
  const ordered_json fits = value("transform_fits", {{"clipId", text}});
  EXPECT_EQ(fits.size(), 35u);
  EXPECT_EQ(fits["ocrText"], "misfit");
  EXPECT_EQ(fits["newGuid"], "plain");
  EXPECT_EQ(fits["plainText"], "unchanged");
  EXPECT_EQ(value("transform_fits", {{"clipId", picture}}), ordered_json::object());
  EXPECT_EQ(value("transform_fits", {{"clipId", nullptr}}), ordered_json::object());
  EXPECT_EQ(value("transform_fits", ordered_json::object()), ordered_json::object());
}

TEST_F(TransformCommandsTest, AResultKeptAsANewClip) {
  const std::string text = clip("make me loud", false);
  const ordered_json kept = value("transform_to_new_clip", {{"transform", "upper"}, {"clipId", text}});
  ASSERT_EQ(kept["outcome"], "saved");
  EXPECT_EQ(state_->store->get_clip(*Id::parse(kept["clipId"].get<std::string>())).value()->content, "MAKE ME LOUD");
  EXPECT_TRUE(kept["error"].is_null());
  const struct {
    ordered_json args;
    ordered_json answer;
  } rows[] = {
      {{{"transform", "base64Decode"}, {"text", "***"}},
       {{"outcome", "failed"}, {"clipId", nullptr}, {"error", "invalidBase64"}}},
      {{{"transform", "newGuid"}, {"text", "x"}}, {{"outcome", "failed"}, {"clipId", nullptr}, {"error", "notText"}}},
      {{{"transform", "upper"}, {"text", "please drop-me"}},
       {{"outcome", "ruleMatch"}, {"clipId", nullptr}, {"error", nullptr}}},
  };
  for (const auto& row : rows) EXPECT_EQ(value("transform_to_new_clip", row.args), row.answer) << row.args.dump();
  EXPECT_EQ(value("transform_to_new_clip", {{"transform", "sha256"}, {"text", "secret-42"}}),
            (ordered_json{{"outcome", "ruleMatch"}, {"clipId", nullptr}, {"error", nullptr}}))
      << "an input the rules would mask is refused, whatever the result";

  const std::string masked = clip("masked words", false);
  EXPECT_EQ(exec("UPDATE clips SET visibility = 1 WHERE id = ?", masked), 1);
  const std::uint64_t before = state_->store->count_clips().value_or(0);
  EXPECT_EQ(value("transform_to_new_clip", {{"transform", "upper"}, {"clipId", masked}}),
            (ordered_json{{"outcome", "failed"}, {"clipId", nullptr}, {"error", "notText"}}))
      << "a masked clip is read as nothing";
  EXPECT_EQ(state_->store->count_clips().value_or(0), before);

  const ordered_json qr = value("transform_to_new_clip", {{"transform", "qrEncode"}, {"text", "https://example.com"}});
  ASSERT_EQ(qr["outcome"], "saved");
  auto picture = state_->store->get_clip(*Id::parse(qr["clipId"].get<std::string>())).value();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->kind, ClipKind::Image);
  EXPECT_EQ(picture->source_app, std::optional<std::string>("Quillmere"));
  EXPECT_TRUE(picture->blob_path);

  EXPECT_EQ(run("transform_to_new_clip", {{"transform", "upper"}, {"text", "a"}, {"clipId", text}}).text,
            "either a text or a clip, not both");
  EXPECT_EQ(run("transform_to_new_clip", {{"transform", "upper"}}).text, "either a text or a clip, not both");
  EXPECT_EQ(run("transform_to_new_clip", {{"transform", "upper"}, {"clipId", id_text(Id::random_v4())}}).text,
            "the clip is gone");
}

TEST_F(TransformCommandsTest, UnknownTransformNamesAreTheDispatchersError) {
  for (const char* command : {"transform_preview", "transform_text", "transform_to_new_clip", "transform_pin_toggle"}) {
    const Answer answer = run(command, {{"transform", "shout"}, {"id", "shout"}, {"text", "x"}});
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_TRUE(answer.text.starts_with("invalid args `")) << command << ": " << answer.text;
  }
}

TEST_F(TransformCommandsTest, PinningTogglesTheFirstOccurrenceAndUnhidesForGood) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) {
    s.pinned_transforms = {"lower", "upper", "lower"};
    s.hidden_transforms = {"sha256", "hexEncode", "sha256"};
  }));
  EXPECT_EQ(value("transform_pin_toggle", {{"id", "lower"}}), (ordered_json{"upper", "lower"}));
  EXPECT_EQ(settings_changes(), 1u);
  EXPECT_EQ(value("transform_pin_toggle", {{"id", "sha256"}}), (ordered_json{"upper", "lower", "sha256"}));
  EXPECT_EQ(value("transform_pin_toggle", {{"id", "sha256"}}), (ordered_json{"upper", "lower"}));
  EXPECT_EQ(state_->settings->current_settings().hidden_transforms, std::vector<std::string>{"hexEncode"});
  EXPECT_EQ(settings_changes(), 3u);
}

TEST_F(TransformCommandsTest, AQuickTransformServesOnlyTheKindItReads) {
  const struct {
    const char* kind;
    const char* id;
    bool accepted;
  } rows[] = {
      {"image", "ocrText", true},  {"image", "upper", false},     {"text", "qrEncode", true},
      {"files", "pathsName", true}, {"files", "ocrText", false},  {"text", "newGuid", false},
      {"image", "newGuid", false}, {"files", "newGuid", false},
  };
  for (const auto& row : rows) {
    const Answer answer = run("transform_quick_set", {{"kind", row.kind}, {"id", row.id}});
    EXPECT_EQ(answer.ok, row.accepted) << row.kind << " " << row.id << ": " << answer.text;
    if (!row.accepted) {
      EXPECT_EQ(answer.text, "the transform cannot read this kind of clip");
    }
  }
  EXPECT_EQ(value("transform_quick_set", {{"kind", "text"}, {"id", "upper"}}),
            (ordered_json{{"text", "upper"}, {"image", "ocrText"}, {"files", "pathsName"}}));
  EXPECT_TRUE(run("transform_quick_set", {{"kind", "picture"}, {"id", "ocrText"}}).text.starts_with("invalid args `"));
}

}  // namespace
}  // namespace qm::app
