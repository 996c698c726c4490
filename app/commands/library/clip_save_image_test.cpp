#include "app/commands/library/library_commands.h"

#include <sys/resource.h>

#include <csignal>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/replace_file.h"
#include "app/commands/testing/store_command_fixture.h"
#include "base/atomic_file.h"
#include "core/crypto/blob_files.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/marks.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class ClipSaveImageTest : public StoreCommandTest {
 protected:
  ClipSaveImageTest() {
    state_->blob_files =
        std::make_shared<BlobFiles>(env_.data_dir() / "blobs", state_->store->shared_cipher());
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    folder_ = env_.data_dir().parent_path() / "Pictures";
    std::filesystem::create_directories(folder_);
  }
  // A picture clip whose payload holds `png`; its id.
  std::string picture(const Bytes& png, std::optional<std::string> title = std::nullopt) {
    auto blob = state_->blob_files->write_blob(Id::random_v4(), png);
    EXPECT_TRUE(blob);
    CapturedClip c;
    const std::string info = fmt::format(R"({{"width":1,"height":1,"format":"PNG","n":{}}})", ++made_);
    c.content = to_bytes(info);
    c.kind = ClipKind::Image;
    c.blob_path = *blob;
    auto out = insert_captured_clip(*state_->store, c, kStoreCommandNow);
    EXPECT_TRUE(out);
    const std::string id = out ? id_text(out->clip.id) : "";
    if (title) {
      EXPECT_TRUE(set_title(*state_->store, *Id::parse(id), title));
    }
    return id;
  }
  void user_chooses(std::optional<std::filesystem::path> path) {
    shell_.answer_save_dialog([path](const SaveFileDialog&) { return path; });
  }
  ordered_json save(const std::string& id) { return value("clip_save_image", {{"id", id}}); }
  static Bytes file_bytes(const std::filesystem::path& file) { return read_file(file).value_or(Bytes{}); }
  std::size_t files_in_folder() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
  }

  std::filesystem::path folder_;
  int made_ = 0;
  const Bytes png_ = to_bytes("\x89PNG the picture's bytes");
};

TEST_F(ClipSaveImageTest, WritesThePictureWhereTheUserChose) {
  const std::string id = picture(png_, std::string("Plan: a/b"));
  user_chooses(folder_ / "plan.png");
  EXPECT_EQ(save(id), "saved");
  EXPECT_EQ(file_bytes(folder_ / "plan.png"), png_);
  EXPECT_EQ(files_in_folder(), 1u);
  const auto dialogs = shell_.save_dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], (SaveFileDialog{.owner = std::nullopt,
                                        .title = "Bild speichern",
                                        .type_name = "PNG-Bild (*.png)",
                                        .pattern = "*.png",
                                        .default_extension = "png",
                                        .default_name = "Plan_ a_b.png"}));
  EXPECT_TRUE(take_events().empty());
}

TEST_F(ClipSaveImageTest, TheDialogSpeaksTheSettingsLanguageAndNamesAnUntitledPictureByItsTime) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.language = UiLanguage::En; }));
  shell_.set_window_handle("settings", 0x1234);
  const std::string id = picture(png_);
  user_chooses(std::nullopt);
  EXPECT_EQ(save(id), "canceled");
  EXPECT_EQ(files_in_folder(), 0u);
  const auto dialog = shell_.save_dialogs().back();
  EXPECT_EQ(dialog.owner, 0x1234u);
  EXPECT_EQ(dialog.title, "Save image");
  EXPECT_EQ(dialog.type_name, "PNG image (*.png)");
  const LocalMoment at = local_moment(kStoreCommandNow);
  EXPECT_EQ(dialog.default_name, fmt::format("Picture {:04}-{:02}-{:02} {:02}-{:02}.png", at.date.year, at.date.month,
                                             at.date.day, at.seconds_of_day / 3600, at.seconds_of_day % 3600 / 60));
}

TEST_F(ClipSaveImageTest, NoPictureToSave) {
  const std::string missing_payload = picture(png_);
  std::filesystem::remove_all(env_.data_dir() / "blobs");
  std::filesystem::create_directories(env_.data_dir() / "blobs");
  const std::string masked = picture(png_);
  EXPECT_EQ(value("clip_mask", {{"id", masked}}), true);
  user_chooses(folder_ / "x.png");
  for (const std::string& id : {missing_payload, masked, clip("a text"), id_text(Id::random_v4())})
    EXPECT_EQ(save(id), "noImage") << id;
  EXPECT_TRUE(shell_.save_dialogs().empty());
  // A damaged payload is the store's error.
  const std::string damaged = picture(png_);
  auto blob = state_->store->get_clip(*Id::parse(damaged));
  ASSERT_TRUE(blob && *blob && (*blob)->blob_path);
  ASSERT_TRUE(write_file_atomic(env_.data_dir() / *(*blob)->blob_path, std::string_view("garbage")));
  const Answer answer = run("clip_save_image", {{"id", damaged}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(files_in_folder(), 0u);
}

TEST_F(ClipSaveImageTest, AFailedWriteOverAConfirmedReplaceKeepsTheUsersFile) {
  // The user confirmed replacing a file of theirs; the write then fails (the file size limit,
  // as a full disk would): the old file stays whole and nothing is left beside it.
  const Bytes big(256 * 1024, 'p');
  const std::string id = picture(big);
  const std::filesystem::path target = folder_ / "holiday.png";
  const Bytes theirs = to_bytes("the user's own picture");
  ASSERT_TRUE(write_file_atomic(target, ByteView(theirs)));
  ASSERT_TRUE(write_file_atomic(folder_ / "holiday.png.tmp", std::string_view("also theirs")));

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  shell_.answer_save_dialog([&](const SaveFileDialog&) -> std::optional<std::filesystem::path> {
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    return target;
  });
  const Answer answer = run("clip_save_image", {{"id", id}});
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("cannot write " + target.string() + ": ")) << answer.text;
  EXPECT_EQ(file_bytes(target), theirs);
  EXPECT_EQ(file_bytes(folder_ / "holiday.png.tmp"), to_bytes("also theirs"));
  EXPECT_EQ(files_in_folder(), 2u);

  // Without the limit the same save replaces it, keeping who may read it.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  user_chooses(target);
  EXPECT_EQ(save(id), "saved");
  EXPECT_EQ(file_bytes(target), big);
  EXPECT_EQ(files_in_folder(), 2u);
  EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace qm::app
