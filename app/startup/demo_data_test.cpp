#include "app/startup/demo_data.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "app/startup/startup_clock.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

class DemoDataTest : public ::testing::Test {
 protected:
  DemoDataTest() {
    std::filesystem::create_directories(env_.data_dir() / "blobs");
    auto opened = open_store(env_.data_dir() / "quillmere.db", cipher_, clock_);
    EXPECT_TRUE(opened) << opened.error().text();
    store_ = *opened;
    EXPECT_TRUE(store_->migrate_and_index());
  }

  std::size_t blob_count() const {
    return static_cast<std::size_t>(std::ranges::distance(std::filesystem::directory_iterator(blobs_.dir())));
  }

  testing::TempEnv env_;
  std::shared_ptr<ContentCipher> cipher_ = std::make_shared<ContentCipher>(MasterKey::random());
  std::shared_ptr<StartupClock> clock_ = std::make_shared<StartupClock>();
  std::shared_ptr<SqliteClipStore> store_;
  BlobFiles blobs_{env_.data_dir() / "blobs", cipher_};
  JsonSettingsStore settings_{env_.data_dir() / "settings.json", AppSettings{}};
};

// The picture sample once had no picture: its row named a size but no payload file.
TEST_F(DemoDataTest, ThePictureSampleHasAPictureThatDecodes) {
  ASSERT_EQ(seed_demo_data(*store_, blobs_, settings_, *clock_), 10u);
  ClipQuery query;
  query.kind = ClipKind::Image;
  auto pictures = store_->query_clips(query);
  ASSERT_TRUE(pictures) << pictures.error().text();
  ASSERT_EQ(pictures->size(), 1u);
  const Clip& clip = pictures->front();
  ASSERT_TRUE(clip.blob_path.has_value());
  auto png = blobs_.read_blob(*clip.blob_path);
  ASSERT_TRUE(png && *png);
  EXPECT_EQ(clip.size_bytes, (*png)->size());
  auto decoded = decode_picture_rgba(**png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 480u);
  EXPECT_EQ(decoded->height, 270u);
}

TEST_F(DemoDataTest, AHistoryThatHoldsClipsGetsNoSamplesAndNoPictureFile) {
  CapturedClip mine;
  mine.kind = ClipKind::Text;
  mine.content = Bytes{'m', 'i', 'n', 'e'};
  mine.size_bytes = 4;
  ASSERT_TRUE(store_->insert_captured(mine));
  EXPECT_EQ(seed_demo_data(*store_, blobs_, settings_, *clock_), 0u);
  EXPECT_EQ(blob_count(), 0u);
}

}  // namespace
}  // namespace qm::app
